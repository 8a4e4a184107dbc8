// Playback through the editor with the 3D view running: 1000 frames of 10 ms each by
// default. Prints how far the end lies from where the durations put it and how late the
// latest single frame reached the editor, against the 30 ms tick of the 3D view.
// Needs an X server for the view: xvfb-run -a -s "-screen 0 1280x1024x24" ./bin/timeline_bench
#include "BenchWindows.h"
#include "CubeModel.h"
#include "FramePlayer.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TOpenGL.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : 1000;
    const int durationMs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 65535) : 10;
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    AppWindows windows = createAppWindows(dialogs);
    if (!showMainWindow(windows))
        return 1;
    const bool viewRunning = ::viewRunning(windows);

    loadRandomAnimation(windows, count, durationMs);
    windows.main->AnimationAction->trigger();
    QTest::qWait(500);

    using Clock = std::chrono::steady_clock;
    FramePlayer& player = windows.timeline->player();
    std::vector<double> lateMs;
    lateMs.reserve(static_cast<std::size_t>(count));
    Clock::time_point start{};
    Clock::time_point end{};
    bool done = false;
    // Connected after the window's own handler, so a frame counts once the editor has it.
    QObject::connect(&player, &FramePlayer::showFrame, [&](int) {
        const auto now = Clock::now();
        const auto& pos = player.position();
        if (pos.step == 0)
            start = pos.shownFrom;
        lateMs.push_back(std::chrono::duration<double, std::milli>(now - pos.shownFrom).count());
    });
    QObject::connect(&player, &FramePlayer::finished, [&] {
        end = Clock::now();
        done = true;
    });
    windows.timeline->ButtonPlay->click();
    // Twice the animation's length and a little more: a playback that never ends is reported,
    // not waited on for ever.
    bool timedOut = false;
    QTimer::singleShot(std::chrono::milliseconds(2LL * count * durationMs + 5000),
                       [&] { timedOut = true; });
    while (!done && !timedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!done || lateMs.empty()) {
        std::fprintf(stderr, "timeline_bench: playback %s\n",
                     lateMs.empty() ? "showed no frame" : "did not finish in time");
        app.setDialogs(nullptr);
        return 1;
    }

    const double expectedMs = double(count) * durationMs;
    const double endErrorMs =
        std::chrono::duration<double, std::milli>(end - start).count() - expectedMs;
    std::vector<double> sorted = lateMs;
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&](double p) {
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
    };
    std::printf("timeline playback: %d frames of %d ms (%.3f s), 3D view %s\n", count, durationMs,
                expectedMs / 1000.0,
                viewRunning ? "rendering every 30 ms" : "NOT running (no OpenGL)");
    std::printf("  end time error:        %+.3f ms   (goal: under 5 ms)\n", endErrorMs);
    std::printf("  frames shown:          %zu of %d (%zu skipped)\n", lateMs.size(), count,
                static_cast<std::size_t>(count) - lateMs.size());
    std::printf("  lateness median:       %.3f ms\n", percentile(0.5));
    std::printf("  lateness 99th pct:     %.3f ms\n", percentile(0.99));
    std::printf("  lateness largest:      %.3f ms   (goal: under one 30 ms tick)\n", sorted.back());
    app.setDialogs(nullptr);
    return 0;
}
