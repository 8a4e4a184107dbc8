// The animation window's actions on a long animation, through the window itself: each menu
// item triggered as the user would, on N frames (default 100,000, the longest animation).
// Prints the time of each action with the strip repainted after it, of its undo and of its
// redo, against the goal of 1 s per action, and checks that each is one step. Runs without
// a display: QT_QPA_PLATFORM=offscreen ./bin/sequencer_bench [N]
#include "CubeModel.h"
#include "FrameStrip.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QAction>
#include <QClipboard>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double timed(const std::function<void()>& action, QWidget* strip)
{
    const auto start = Clock::now();
    action();
    // The repaint that follows belongs to the action as the user sees it.
    strip->repaint();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const int count =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 4, Sequence::MaxFrames) : Sequence::MaxFrames;
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);
    AppWindows windows = createAppWindows(dialogs);
    windows.main->show();
    windows.main->AnimationAction->trigger();
    TfrmTimeline& t = *windows.timeline;
    if (!QTest::qWaitForWindowExposed(&t))
        return 1;

    std::vector<Frame> frames(static_cast<std::size_t>(count));
    std::mt19937 random(1);
    for (Frame& f : frames) {
        CubeBuffer cube;
        for (auto& led : cube)
            led = static_cast<std::uint8_t>(random() & 1);
        f = Frame{cube, static_cast<std::uint16_t>(1 + random() % 500)};
    }
    windows.animation->sequence() = Sequence(std::move(frames));
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    QUndoStack& stack = *windows.undoStack;
    stack.clear();
    QWidget* strip = t.FrameStrip1->viewport();

    std::printf("%d frames, through the animation window; times in ms\n%-34s %9s %9s %9s\n", count,
                "action", "action", "undo", "redo");
    bool over = false;
    const auto row = [&](const char* name, double action, double undo = -1, double redo = -1) {
        const bool slow = action > 1000 || undo > 1000 || redo > 1000;
        over = over || slow;
        std::printf("%-34s %9.1f", name, action);
        if (undo >= 0)
            std::printf(" %9.1f %9.1f", undo, redo);
        std::printf("%s\n", slow ? "   OVER 1 s" : "");
    };
    // An action that must be one step: timed, then its undo and redo.
    const auto step = [&](const char* name, QAction* action) {
        const int before = stack.count();
        const double ms = timed([&] { action->trigger(); }, strip);
        if (stack.count() != before + 1) {
            std::fprintf(stderr, "%s: %d steps instead of one\n", name, stack.count() - before);
            std::exit(1);
        }
        const double undo = timed([&] { t.UndoAction->trigger(); }, strip);
        const double redo = timed([&] { t.RedoAction->trigger(); }, strip);
        row(name, ms, undo, redo);
    };

    row("select all", timed([&] { t.SelectAllAction->trigger(); }, strip));
    row("copy", timed([&] { t.CopyAction->trigger(); }, strip));
    step("reverse", t.ReverseAction);
    t.SelectAllAction->trigger();
    step("rotate about the vertical axis",
         t.TransformActions[static_cast<int>(CubeOperation::RotateVertical)]);
    t.SelectAllAction->trigger();
    dialogs.numbers = {40};
    step("set duration", t.SetDurationAction);

    // The second half selected with a click and a Shift+click, as by hand.
    t.FirstFrameAction->trigger();
    const int half = count / 2;
    row("select the second half", timed(
                                      [&] {
                                          t.FrameStrip1FrameChosen(half);
                                          t.FrameStrip1FrameExtended(count - 1);
                                      },
                                      strip));
    step("delete the second half", t.DeleteAction);
    // What is left, copied and pasted after itself: the strip is full again.
    t.SelectAllAction->trigger();
    t.CopyAction->trigger();
    step("paste the first half after it", t.PasteAction);
    t.SelectAllAction->trigger();
    t.FrameStrip1FrameToggled(0);
    step("cut all but the first", t.CutAction);
    std::printf("%d steps on the stack\n", stack.count());
    app.setDialogs(nullptr);
    return over ? 2 : 0;
}
