// Memory of the animation window's "Open ...": the same 100,000-frame animation opened ten
// times through the window, as a user would, with every open kept in the undo history.
// Prints the resident memory after one open and after ten and their ratio (goal: within 2x),
// beside the time each open took. Runs without a display.
// Usage: memory_bench [frames] [opens]
#include "CubeModel.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "SequenceFormat.h"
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

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const int count =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : Sequence::MaxFrames;
    const int opens = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 100) : 10;
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    // Every frame different, as in a generated light show; nothing to gain from repeats.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.ledseq"));
    {
        std::vector<Frame> frames(static_cast<std::size_t>(count));
        SeedRandom(1);
        for (Frame& f : frames) {
            RandomizeCube();
            f = {EditCube, 40};
        }
        SequenceFormats::all().front()->write(Sequence(std::move(frames)), path);
    }
    EditCube.fill(0);

    AppWindows windows = createAppWindows(dialogs);
    windows.main->show();
    windows.main->AnimationAction->trigger();
    settle();
    dialogs.clear();
    const double startMiB = residentMiB();

    std::vector<double> rss;
    std::vector<double> openMs;
    for (int i = 0; i < opens; ++i) {
        dialogs.chosenFiles.push_back(path);
        QElapsedTimer timer;
        timer.start();
        windows.timeline->ButtonOpen->click();
        settle();
        openMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!dialogs.messages.empty() || windows.animation->sequence().count() != count) {
            std::fprintf(stderr, "memory_bench: open %d failed: %s\n", i + 1,
                         qPrintable(dialogs.messageTexts().join(u' ')));
            app.setDialogs(nullptr);
            return 1;
        }
        rss.push_back(residentMiB());
    }

    std::printf("animation window \"Open ...\": %d frames, opened %d times, %d steps to undo\n",
                count, opens, windows.undoStack->count());
    std::printf("  resident before any open: %8.1f MiB\n", startMiB);
    for (int i = 0; i < opens; ++i)
        std::printf("  after open %2d:            %8.1f MiB   (open took %6.1f ms)\n", i + 1,
                    rss[static_cast<std::size_t>(i)], openMs[static_cast<std::size_t>(i)]);
    std::printf("  ratio after %d opens to after 1: %.2f   (goal: at most 2.00)\n", opens,
                rss.back() / rss.front());
    app.setDialogs(nullptr);
    return 0;
}
