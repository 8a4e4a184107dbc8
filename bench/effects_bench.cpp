// Effects: how long 1000 frames of each built-in effect take (goal: under 20 ms each), the
// formula effect's frames per second for the sine example (goal: at least 200, i.e. 100,000
// evaluations a second), and, given a display, how late the preview's frames reach the editor
// against their times while the 3D view draws every 30 ms.
//   build/bin/effects_bench                       (the first two)
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/effects_bench   (all three)
// The preview part measures the window's own pacing: for each frame the editor was handed,
// the time from when the frame was due to when it was shown (grid, 3D view's buffer, cube).
#include "BenchWindows.h"
#include "CubeModel.h"
#include "EffectRegistry.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "Startup.h"
#include "TOpenGL.h"
#include "TfrmEffects.h"
#include "TfrmLEDProject.h"
#include "VellmoorApplication.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Only the render call lies between the two clock readings. A missed goal is printed and nothing
// more, so it does not change the exit status.
void builtInEffects()
{
    std::printf("1000 frames of each built-in effect (defaults, 100 ms frames; best of 5)\n");
    for (const effects::Effect* e : effects::all()) {
        // The formula effect has a goal of its own in frames per second, which formulaSpeed
        // measures.
        if (e->name() == QLatin1String("formula"))
            continue;
        effects::RenderSpec spec;
        spec.frames = 1000;
        const effects::Params params = effects::Params::defaults(*e);
        double best = 1e9;
        // The fastest of the runs counts, as it is the one least disturbed by other work on the
        // machine.
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            const auto frames = effects::render(*e, params, spec);
            best = std::min(best, msSince(start));
            // A render that gave another number of frames would make its time meaningless, so the
            // bench stops there.
            if (frames.size() != 1000)
                std::abort();
        }
        std::printf("  %-10s %8.2f ms   %s\n", qPrintable(e->name()), best,
                    best < 20 ? "(goal: under 20 ms) met" : "(goal: under 20 ms) MISSED");
    }
}

void formulaSpeed()
{
    const effects::Effect& formula = effects::named(QStringLiteral("formula"));
    const effects::Params params = effects::Params::defaults(formula);
    effects::RenderSpec spec;
    spec.frames = 2000;
    const auto start = Clock::now();
    const auto frames = effects::render(formula, params, spec);
    const double seconds = msSince(start) / 1000.0;
    // The rate comes from one run: 2000 frames in 2.5 s would be 800 frames/s. Multiplied by
    // CubeBytes below, it gives the evaluations, one for each byte of a frame.
    const double fps = frames.size() / seconds;
    std::printf("formula %s\n", qPrintable(params.text(QStringLiteral("expression"))));
    std::printf("  %zu frames in %.3f s: %.0f frames/s, %.0f evaluations/s   (goal: at least "
                "200 frames/s) %s\n",
                frames.size(), seconds, fps, fps * CubeBytes, fps >= 200 ? "met" : "MISSED");
}

// Returns 0 once the figures are printed, however late the frames were, and 1 when the window did
// not appear or the preview gave nothing to measure.
int previewLateness(VellmoorApplication& app, const char* effect, int durationMs, int seconds)
{
    // Declared before the windows that are built with it, so it is destroyed after them.
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);
    AppWindows windows = createAppWindows(dialogs);
    if (!showMainWindow(windows))
        return 1;
    // The leading :: is needed, as the new variable already hides the function of the same name
    // here.
    const bool viewRunning = ::viewRunning(windows);
    TfrmEffects& fx = *windows.effects;
    windows.main->EffectsAction->trigger();
    if (!QTest::qWaitForWindowExposed(&fx))
        return 1;
    int row = 0;
    // The index in effects::all() serves as the list's row, so both must keep the same order, and
    // the effect must be a registered name.
    while (effects::all()[static_cast<std::size_t>(row)]->name() != QLatin1String(effect))
        ++row;
    fx.ListEffects->setCurrentRow(row);
    // Far more frames than the watched time needs: 10000 of 20 ms last 200 s against 10 s, so the
    // end is not reached while measuring.
    fx.SpinFrames->setValue(10000);
    fx.SpinDuration->setValue(durationMs);
    fx.CheckBoxPreview->toggle();
    bool done = false;
    QTimer::singleShot(std::chrono::seconds(seconds), [&] { done = true; });
    // Sleeps between events instead of spinning, and the single-shot timer's own event ends the
    // wait.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Both are read before the box is toggled again, since that switches the preview off.
    std::vector<double> late = fx.previewLatenessMs();
    const bool stillRunning = fx.previewRunning();
    fx.CheckBoxPreview->toggle();
    app.setDialogs(nullptr);
    if (late.empty() || !stillRunning) {
        std::fprintf(stderr, "effects_bench: the preview of %s %s\n", effect,
                     late.empty() ? "showed no frame" : "ended by itself");
        return 1;
    }
    std::sort(late.begin(), late.end());
    // Needs the sorted, non-empty list ensured above. With 500 values, 0.99 picks index 495; the
    // min keeps a share of 1 on the last value.
    const auto percentile = [&](double p) {
        return late[std::min(late.size() - 1, static_cast<std::size_t>(p * late.size()))];
    };
    const int due = seconds * 1000 / durationMs;
    std::printf("preview of %s, %d ms frames for %d s, 3D view %s\n", effect, durationMs, seconds,
                viewRunning ? "rendering every 30 ms" : "NOT running (no OpenGL)");
    std::printf("  frames shown:       %zu of about %d due (the rest were passed over, late)\n",
                late.size(), due);
    std::printf("  lateness median:    %.3f ms\n", percentile(0.5));
    std::printf("  lateness 99th pct:  %.3f ms\n", percentile(0.99));
    std::printf("  lateness largest:   %.3f ms   (against a 30 ms tick of the 3D view)\n",
                late.back());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const PrivateSettings settings;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display) {
        const QCoreApplication app(argc, argv);
        builtInEffects();
        formulaSpeed();
        std::printf("preview lateness: needs a display (run under xvfb-run)\n");
        return 0;
    }
    VellmoorApplication app(argc, argv);
    builtInEffects();
    formulaSpeed();
    // Both previews run even if the first fails, and either failure makes the exit status 1.
    int failed = previewLateness(app, "wave", 20, 10);
    failed |= previewLateness(app, "formula", 20, 10);
    return failed;
}
