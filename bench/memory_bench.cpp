// Memory of the animation window's "Open ...": the same 100,000-frame animation opened twenty
// times through the window, as a user would; each open starts a history of its own, so what
// the one before held must go. Prints the resident memory after each open, its growth over
// the open before and the mean growth per open after the first five (goal: flat, near 0),
// beside the time each open took. Then two different animations opened in turn, whose
// pictures cannot be shared: the history's memory ceiling keeps that bounded. Runs without a
// display.
// Usage: memory_bench [frames] [opens]
#include "CubeModel.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "SequenceFormat.h"
#include "SequenceHistory.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Resident set size from /proc, in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Every frame different, as in a generated light show; nothing to gain from repeats.
void writeAnimation(const QString& path, int count, std::uint32_t seed)
{
    std::vector<Frame> frames(static_cast<std::size_t>(count));
    SeedRandom(seed);
    for (Frame& f : frames) {
        RandomizeCube();
        f = {EditCube, 40};
    }
    SequenceFormats::all().front()->write(Sequence(std::move(frames)), path);
    EditCube.fill(0);
}

struct Opened
{
    double residentMiB;
    double tookMs;
};

// Opens `paths` in turn, `opens` times in all, through the window's button; empty on failure.
std::vector<Opened> openInTurn(AppWindows& windows, RecordingDialogs& dialogs,
                               const QStringList& paths, int opens)
{
    std::vector<Opened> figures;
    for (int i = 0; i < opens; ++i) {
        dialogs.chosenFiles.push_back(paths[i % paths.size()]);
        QElapsedTimer timer;
        timer.start();
        windows.timeline->ButtonOpen->click();
        settle();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!dialogs.messages.empty()) {
            std::fprintf(stderr, "memory_bench: open %d failed: %s\n", i + 1,
                         qPrintable(dialogs.messageTexts().join(u' ')));
            return {};
        }
        figures.push_back({residentMiB(), ms});
    }
    return figures;
}

double historyMiB(const AppWindows& windows)
{
    const auto* history = dynamic_cast<const SequenceHistory*>(windows.undoStack.get());
    return history ? static_cast<double>(history->memoryUsed()) / (1 << 20) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const int count =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : Sequence::MaxFrames;
    const int opens = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 100) : 20;
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    QTemporaryDir dir;
    const QString show = dir.filePath(QStringLiteral("show.ledseq"));
    const QString other = dir.filePath(QStringLiteral("other.ledseq"));
    writeAnimation(show, count, 1);
    writeAnimation(other, count, 2);

    AppWindows windows = createAppWindows(dialogs);
    windows.main->show();
    windows.main->AnimationAction->trigger();
    settle();
    dialogs.clear();
    const double startMiB = residentMiB();

    const std::vector<Opened> same = openInTurn(windows, dialogs, {show}, opens);
    if (same.empty()) {
        app.setDialogs(nullptr);
        return 1;
    }
    std::printf("animation window \"Open ...\": %d frames, the same file opened %d times\n", count,
                opens);
    std::printf("  resident before any open: %8.1f MiB\n", startMiB);
    for (std::size_t i = 0; i < same.size(); ++i)
        std::printf("  after open %2zu:            %8.1f MiB   growth %+7.2f MiB   (open took "
                    "%6.1f ms)\n",
                    i + 1, same[i].residentMiB,
                    same[i].residentMiB - (i == 0 ? startMiB : same[i - 1].residentMiB),
                    same[i].tookMs);
    constexpr std::size_t Settling = 5;
    if (same.size() > Settling + 1)
        std::printf("  mean growth per open after the first %zu: %+.2f MiB   (goal: flat, near 0; "
                    "it was about +2.5 MiB)\n",
                    Settling,
                    (same.back().residentMiB - same[Settling - 1].residentMiB) /
                        static_cast<double>(same.size() - Settling));
    std::printf("  undo steps: %d, history memory: %.1f MiB\n", windows.undoStack->count(),
                historyMiB(windows));
    std::printf("  ratio after %d opens to after 1: %.2f   (goal: at most 2.00)\n", opens,
                same.back().residentMiB / same.front().residentMiB);

    windows.undoStack->clear();
    settle();
    const std::vector<Opened> turns = openInTurn(windows, dialogs, {other, show}, opens);
    if (turns.empty()) {
        app.setDialogs(nullptr);
        return 1;
    }
    std::printf("two different files opened in turn, %d opens, nothing to share between them\n",
                opens);
    for (std::size_t i = 0; i < turns.size(); ++i)
        std::printf("  after open %2zu:            %8.1f MiB   (open took %6.1f ms)\n", i + 1,
                    turns[i].residentMiB, turns[i].tookMs);
    std::printf("  undo steps: %d, history memory: %.1f MiB (ceiling %.0f MiB)\n",
                windows.undoStack->count(), historyMiB(windows),
                static_cast<double>(SequenceHistory::DefaultMemoryLimit) / (1 << 20));
    app.setDialogs(nullptr);
    return 0;
}
