// Playback of an animation with its song, the frames on the song's heard position, with the
// 3D view running: 6000 frames of 10 ms (60 s) by default. Every 2 ms and at every frame it
// compares the frame shown with the frame due at the position heard at that moment, and
// prints the largest difference in frames and in milliseconds. The song is a tone made with
// sox, played into the layer's silent sink, which keeps real time.
// Needs an X server for the view: xvfb-run -a -s "-screen 0 1280x1024x24" ./bin/timeline_sound_bench
#include "AudioLibrary.h"
#include "BenchWindows.h"
#include "CubeModel.h"
#include "FramePlayer.h"
#include "FrameStrip.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TOpenGL.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : 6000;
    const int durationMs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 65535) : 10;
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    AppWindows windows = createAppWindows(dialogs);
    if (!showMainWindow(windows))
        return 1;
    const bool viewRunning = ::viewRunning(windows);
    if (!AudioLib::AudioLibHandle || !AudioLib::HasSoundLaneCalls()) {
        std::fprintf(stderr, "timeline_sound_bench: the audio layer did not load\n");
        return 1;
    }
    AudioLib::BASS_Free();
    if (!AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr))
        return 1;

    const double seconds = double(count) * durationMs / 1000.0;
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.wav"));
    const QString sox = QStringLiteral("sox -R -n -r 44100 -c 1 -b 16 '%1' synth %2 sine 440 vol 0.3")
                            .arg(song)
                            .arg(seconds + 2);
    if (std::system(sox.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "timeline_sound_bench: sox could not make the song\n");
        return 1;
    }

    loadRandomAnimation(windows, count, durationMs);
    windows.main->AnimationAction->trigger();
    TfrmTimeline& t = *windows.timeline;
    dialogs.chosenFiles.push_back(song);
    t.SoundAction->trigger();
    // The song read through first: its reading is not what is measured.
    for (int i = 0; i < 600 && !t.soundAnalysed(); ++i)
        QTest::qWait(100);
    QTest::qWait(500);

    FramePlayer& player = t.player();
    int shown = -1;
    int worstFrames = 0;
    double worstMs = 0;
    long samples = 0;
    std::vector<double> offs;
    const auto compare = [&] {
        const std::optional<double> heard = t.soundHeardSeconds();
        if (!heard || shown < 0)
            return;
        const double ms = *heard * 1000;
        const TimeAxis& axis = t.FrameStrip1->axis();
        const int due = axis.frameAtMs(ms);
        if (due < 0)
            return;
        ++samples;
        worstFrames = std::max(worstFrames, std::abs(due - shown));
        // How long the frame shown has been out of date (late) or is ahead of its time (early).
        double off = 0;
        if (due > shown)
            off = ms - static_cast<double>(axis.startMs(shown + 1));
        else if (due < shown)
            off = static_cast<double>(axis.startMs(shown)) - ms;
        worstMs = std::max(worstMs, off);
        offs.push_back(off);
    };
    // Connected after the window's own handler, so a frame counts once the editor has it.
    QObject::connect(&player, &FramePlayer::showFrame, [&](int f) {
        shown = f;
        compare();
    });
    bool done = false;
    QObject::connect(&player, &FramePlayer::finished, [&] { done = true; });
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, compare);
    sampler.start(2);
    t.ButtonPlay->click();
    bool timedOut = false;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(2 * seconds * 1000) + 5000),
                       [&] { timedOut = true; });
    while (!done && !timedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    sampler.stop();
    if (!done || samples == 0) {
        std::fprintf(stderr, "timeline_sound_bench: playback %s\n",
                     samples == 0 ? "was never compared" : "did not finish in time");
        app.setDialogs(nullptr);
        return 1;
    }
    std::printf("animation with its song: %d frames of %d ms (%.3f s), 3D view %s\n", count,
                durationMs, seconds, viewRunning ? "rendering every 30 ms" : "NOT running (no OpenGL)");
    std::printf("  comparisons:                 %ld\n", samples);
    std::printf("  largest difference (frames): %d   (goal: at most 1)\n", worstFrames);
    std::sort(offs.begin(), offs.end());
    const auto percentile = [&](double p) {
        return offs[std::min(offs.size() - 1, static_cast<std::size_t>(p * offs.size()))];
    };
    const auto over = offs.end() - std::upper_bound(offs.begin(), offs.end(), double(durationMs));
    std::printf("  difference median (ms):      %.3f\n", percentile(0.5));
    std::printf("  difference 99.9th pct (ms):  %.3f\n", percentile(0.999));
    std::printf("  comparisons over one frame:  %ld\n", static_cast<long>(over));
    std::printf("  largest difference (ms):     %.3f   (goal: under 10 ms for 10 ms frames)\n",
                worstMs);
    app.setDialogs(nullptr);
    return 0;
}
