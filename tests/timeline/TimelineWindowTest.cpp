// The animation window beside the main window: the strip and its buttons, edits made in the
// main window, undo and redo from both windows, and the editor held still while playing.
#include "TimelineFixture.h"

#include "StripGeometry.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>

namespace {

// Feeds timelineStatusText() a table of inputs and compares the whole string. Below a minute,
// trailing zeros are dropped, so 1250 ms reads "1.25 s" and 1000 ms reads "1 s". From a minute on
// there are always three decimals, so 60000 ms reads "1:00.000".
TEST(TimelineStatusText, CountsFromOneAndShowsTheLengthReadably)
{
    const struct
    {
        // The selection counts from zero while the text counts from one, so selected 2 of count 3
        // gives "Frame 3 of 3".
        int selected, count;
        // Needs 64 bits: the last case is 100000 frames of 65535 ms, the spin box maximum, which
        // makes 6553500000 ms, or 1820 hours and 25 minutes. Its first factor is a 64-bit value so
        // that the product is not computed in int.
        std::int64_t totalMs;
        const char* text;
    } cases[] = {
        {0, 1, 100, "Frame 1 of 1 · 0.1 s"},
        {2, 3, 1000, "Frame 3 of 3 · 1 s"},
        {0, 2, 1250, "Frame 1 of 2 · 1.25 s"},
        {4, 9, 10'007, "Frame 5 of 9 · 10.007 s"},
        {0, 600, 59'999, "Frame 1 of 600 · 59.999 s"},
        // Past a minute, minutes and seconds; past an hour, hours too.
        {0, 600, 60'000, "Frame 1 of 600 · 1:00.000"},
        {0, 700, 61'005, "Frame 1 of 700 · 1:01.005"},
        {0, 700, 3'599'999, "Frame 1 of 700 · 59:59.999"},
        {0, 700, 3'600'000, "Frame 1 of 700 · 1:00:00.000"},
        {0, 700, 36'000'010, "Frame 1 of 700 · 10:00:00.010"},
        {0, 50'000, 2'741'386'225, "Frame 1 of 50000 · 761:29:46.225"},
        {99'999, 100'000, std::int64_t{100'000} * 65'535,
         "Frame 100000 of 100000 · 1820:25:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timelineStatusText(c.selected, c.count, c.totalMs), QString::fromUtf8(c.text));
}

using TimelineWindowTest = TimelineFixture;

TEST_F(TimelineWindowTest, OpensHiddenNamedAnimationAndHoldsThePatternInTheEditor)
{
    EXPECT_FALSE(t->isVisible());
    EXPECT_TRUE(w->AnimationAction->isEnabled());
    // A pattern that reached the editor without an edit (as the network window sets it).
    EditCube = patternFor(7);
    // Opening takes the pattern over from EditCube into the single frame. That is not an edit, so
    // the undo stack is still empty afterwards.
    openTimeline();
    // windowHandle() is null for a widget without a native window, so the title is read only after
    // openTimeline().
    EXPECT_EQ(t->windowHandle()->title(), "Animation - untitled");
    ASSERT_EQ(sequence().count(), 1);
    EXPECT_EQ(sequence().frame(0).cube, patternFor(7));
    EXPECT_EQ(sequence().frame(0).durationMs, 100);
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(t->LabelStatus->text(), QString::fromUtf8("Frame 1 of 1 · 0.1 s"));
    EXPECT_EQ(t->SpinDuration->value(), 100);
    EXPECT_EQ(t->SpinDuration->minimum(), 1);
    EXPECT_EQ(t->SpinDuration->maximum(), 65535);
    EXPECT_EQ(t->LabelDuration->text(), "Duration (ms)");
    // The base class pointer lets the push buttons and the Loop check box share one table.
    const std::pair<QAbstractButton*, const char*> texts[] = {
        {t->ButtonNewFrame, "New frame"},
        {t->ButtonDuplicate, "Duplicate"},
        {t->ButtonDelete, "Delete"},
        {t->ButtonMoveLeft, "Move left"},
        {t->ButtonMoveRight, "Move right"},
        {t->ButtonPlay, "Play"},
        {t->ButtonStop, "Stop"},
        {t->CheckBoxLoop, "Loop"},
        {t->ButtonOpen, "Open ..."},
        {t->ButtonSave, "Save ..."},
        {t->ButtonExport, "Export ..."},
    };
    for (const auto& [button, text] : texts)
        EXPECT_EQ(button->text(), QString::fromUtf8(text));

    // Closing only hides it; it opens again as it was.
    t->close();
    EXPECT_FALSE(t->isVisible());
    EXPECT_TRUE(w->isVisible());
    // Reopening must not reset the sequence: the frame still holds the pattern from before the
    // close.
    openTimeline();
    EXPECT_EQ(sequence().frame(0).cube, patternFor(7));
}

TEST_F(TimelineWindowTest, StripOperationsKeepTheButtonsAndTheEditorInStep)
{
    openTimeline();
    w->ButtonLEDOn->click();
    struct Expect
    {
        int count, selected;
        bool deleteOn, leftOn, rightOn;
    };
    // Run after each strip operation. The expected flags follow one rule: Delete needs more than
    // one frame, Move left a selection above 0, and Move right a selection below count - 1. Play
    // stays on and Stop off throughout because nothing is playing.
    const auto check = [&](const Expect& e, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(sequence().count(), e.count);
        EXPECT_EQ(sequence().selected(), e.selected);
        EXPECT_EQ(t->ButtonDelete->isEnabled(), e.deleteOn);
        EXPECT_EQ(t->ButtonMoveLeft->isEnabled(), e.leftOn);
        EXPECT_EQ(t->ButtonMoveRight->isEnabled(), e.rightOn);
        EXPECT_TRUE(t->ButtonPlay->isEnabled());
        EXPECT_FALSE(t->ButtonStop->isEnabled());
        expectEditorShowsSelectedFrame();
    };
    check({1, 0, false, false, false}, "one lit frame");

    t->ButtonNewFrame->click(); // a dark frame after the lit one
    check({2, 1, true, true, false}, "new frame");
    EXPECT_EQ(sequence().frame(1).cube, CubeBuffer{});
    EXPECT_EQ(t->LabelStatus->text(), QString::fromUtf8("Frame 2 of 2 · 0.2 s"));

    // The duration goes to the selected frame only: 100 + 250 = 350 ms, shown as 0.35 s.
    t->SpinDuration->setValue(250);
    EXPECT_EQ(sequence().frame(1).durationMs, 250);
    EXPECT_EQ(t->LabelStatus->text(), QString::fromUtf8("Frame 2 of 2 · 0.35 s"));

    // Choosing a frame loads its duration into the spin box. That must not write to the frame just
    // left, whose 250 ms is checked again after the move below.
    clickFrame(0);
    check({2, 0, true, false, true}, "first chosen");
    EXPECT_EQ(t->SpinDuration->value(), 100);

    // The copy goes in after the selected frame and becomes the selection, hence selected 1 of 3.
    t->ButtonDuplicate->click(); // lit, lit, dark
    check({3, 1, true, true, true}, "duplicate");
    EXPECT_EQ(sequence().frame(1), sequence().frame(0));

    clickFrame(2);
    // The selection follows the moved frame, and the frame takes its duration along: 250 ms is now
    // at index 1.
    t->ButtonMoveLeft->click(); // lit, dark, lit
    check({3, 1, true, true, true}, "moved left");
    EXPECT_EQ(sequence().frame(1).durationMs, 250);
    t->ButtonMoveLeft->click(); // dark, lit, lit
    check({3, 0, true, false, true}, "at the left end");
    t->ButtonMoveRight->click();
    t->ButtonMoveRight->click(); // lit, lit, dark
    check({3, 2, true, true, false}, "at the right end");

    // Deleting the last frame selects the new last one, index 1 of 2. The dark frame is the one
    // that goes, so only lit frames are left.
    t->ButtonDelete->click();
    check({2, 1, true, true, false}, "deleted the last");
    t->ButtonDelete->click();
    check({1, 0, false, false, false}, "one left");
    CubeBuffer allOn;
    allOn.fill(1);
    EXPECT_EQ(sequence().frame(0).cube, allOn);
}

// Each main-window control that edits the pattern: the selected frame takes the result and
// the history one step.
TEST_F(TimelineWindowTest, MainWindowEditsLandInTheSelectedFrameOneStepEach)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("p.ledp");
    {
        // The inner block destroys the QFile, which flushes and closes it before the main window
        // opens the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const CubeBuffer p = patternFor(3);
        f.write(reinterpret_cast<const char*>(p.data()), CubeBytes);
    }
    setSequence(sequenceOf(3, 100));
    clickFrame(1);
    // The edits run in this order on the same frame, each starting from the result of the one
    // before. LEDs on comes ahead of clear layer and LEDs off, so both have lit cells to work on.
    const struct
    {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"cell", [&] { clickCell(2, 5); }},
        {"LEDs on", [&] { w->ButtonLEDOn->click(); }},
        {"clear layer", [&] { w->ButtonClearLayer->click(); }},
        {"LEDs off", [&] { w->ButtonLEDOff->click(); }},
        {"random", [&] { w->ButtonLEDRnd->click(); }},
        {"open",
         [&] {
             // The answer has to be waiting before the action is triggered, since the file is
             // chosen during that call.
             dialogs.chosenFiles = {file};
             w->ffnen1->trigger();
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        const int steps = undoStack().count();
        // A copy of a frame that is not selected, to show that the edit does not spill over into
        // it.
        const Frame other = sequence().frame(2);
        e.edit();
        EXPECT_EQ(undoStack().count(), steps + 1);
        EXPECT_EQ(sequence().selected(), 1);
        EXPECT_EQ(sequence().frame(1).cube, EditCube);
        EXPECT_EQ(sequence().frame(2), other);
    }
    // Opening the file was the last edit, so the editor now holds exactly the bytes written above.
    EXPECT_EQ(EditCube, patternFor(3));
    EXPECT_TRUE(dialogs.messages.empty());

    // A release that hits no cell changes nothing and makes no step.
    const int steps = undoStack().count();
    QTest::mouseRelease(w->PaintBox1, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(undoStack().count(), steps);
}

TEST_F(TimelineWindowTest, AutoRandomTicksFoldIntoOneStep)
{
    w->ButtonLEDOn->click();
    const CubeBuffer before = EditCube;
    w->CheckBoxAutoRnd->setChecked(true);
    // The ticks are called directly, so their number is exact and the test does not wait for a
    // timer.
    for (int i = 0; i < 5; ++i)
        w->Timer1Timer();
    w->CheckBoxAutoRnd->setChecked(false);
    // One step for LEDs on and one for all five ticks together.
    EXPECT_EQ(undoStack().count(), 2);
    EXPECT_EQ(sequence().frame(0).cube, EditCube);
    w->UndoAction->trigger();
    EXPECT_EQ(EditCube, before);
    // A click between two runs of ticks separates them.
    w->CheckBoxAutoRnd->setChecked(true);
    // The undo left one step applied and one to redo. This tick replaces the undone step, making 2
    // in all; LEDs off makes 3, and the next two ticks share the fourth.
    w->Timer1Timer();
    w->ButtonLEDOff->click();
    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_EQ(undoStack().count(), 4);
}

// Undo and redo walk back and forth through a mix of main-window and timeline edits, from
// either window and through every shortcut.
struct ShortcutRoute
{
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    // Picks the window that is activated and receives the keys.
    bool fromTimeline;
    // Only redo varies between the routes; undo is Ctrl+Z in all of them.
    QKeyCombination redo;
};

// WithParamInterface adds the parameter to a fixture that already brings the GoogleTest base
// class; TestWithParam would bring in a second one.
class UndoShortcutTest : public TimelineFixture, public ::testing::WithParamInterface<ShortcutRoute>
{
};

TEST_P(UndoShortcutTest, UndoAndRedoRetraceEveryStepAndShowItInTheEditor)
{
    openTimeline();
    struct State
    {
        Sequence sequence;
        CubeBuffer editor;
    };
    // The first entry is the state before any edit, so undoing everything must lead back to it.
    std::vector<State> states{{sequence(), EditCube}};
    const std::function<void()> edits[] = {
        [&] { clickCell(0, 0); },
        [&] { t->ButtonNewFrame->click(); },
        [&] { w->ButtonLEDRnd->click(); },
        [&] { t->SpinDuration->setValue(40); },
        [&] { t->ButtonDuplicate->click(); },
        [&] { clickCell(7, 7); },
        [&] { clickFrame(0); },
        [&] { w->ButtonLEDOn->click(); },
        [&] { t->ButtonMoveRight->click(); },
        [&] { w->ButtonClearLayer->click(); },
        [&] { t->ButtonDelete->click(); },
    };
    for (const auto& edit : edits) {
        edit();
        states.push_back({sequence(), EditCube});
    }
    // Choosing a frame is not a step of its own.
    ASSERT_EQ(undoStack().count(), static_cast<int>(std::size(edits)) - 1);

    QWidget* window = GetParam().fromTimeline ? static_cast<QWidget*>(t) : w;
    // Qt matches window shortcuts against the active window, so the keys are sent only once
    // activation is confirmed.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // In the timeline the keys go to a push button, not to the duration spin box, whose text field
    // has an undo of its own and could take Ctrl+Z.
    QWidget* target = GetParam().fromTimeline ? static_cast<QWidget*>(t->ButtonPlay) : w;
    // Leaves the selection out of the comparison: choosing a frame is not a step, so undo and redo
    // need not bring the same selection back.
    const auto sameFrames = [](const Sequence& a, const Sequence& b) {
        return a.frames() == b.frames();
    };
    // Each key press must take back exactly one step: with 10 steps the index goes 9, 8 and so on
    // down to 0.
    for (int i = undoStack().count(); i > 0; --i) {
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undoStack().index(), i - 1);
    }
    EXPECT_TRUE(sameFrames(sequence(), states.front().sequence));
    EXPECT_EQ(EditCube, states.front().editor);
    expectEditorShowsSelectedFrame();

    const QKeyCombination redo = GetParam().redo;
    while (undoStack().canRedo())
        QTest::keyClick(target, redo.key(), redo.keyboardModifiers());
    EXPECT_TRUE(sameFrames(sequence(), states.back().sequence));
    // Compared with the frame selected now, not with the recorded editor, because the selection
    // after redo may differ from the recorded one.
    EXPECT_EQ(EditCube, sequence().selectedFrame().cube);
    expectEditorShowsSelectedFrame();
}

INSTANTIATE_TEST_SUITE_P(
    FromBothWindows, UndoShortcutTest,
    ::testing::Values(ShortcutRoute{"MainCtrlShiftZ", false, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
                      ShortcutRoute{"MainCtrlY", false, Qt::CTRL | Qt::Key_Y},
                      ShortcutRoute{"TimelineCtrlShiftZ", true, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
                      ShortcutRoute{"TimelineCtrlY", true, Qt::CTRL | Qt::Key_Y}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimelineWindowTest, UndoWorksBeforeTheWindowWasEverOpened)
{
    clickCell(1, 1);
    w->ButtonLEDRnd->click();
    // The expected cube after the first click: dark except for the one cell that clickCell(1, 1)
    // lights.
    const CubeBuffer afterClick = [] {
        CubeBuffer c{};
        c[static_cast<std::size_t>(CubeIndex(0, 1, 1))] = 1;
        return c;
    }();
    w->UndoAction->trigger();
    EXPECT_EQ(EditCube, afterClick);
    // The view buffer has to follow an undo as well as the edit buffer, even with the animation
    // window still hidden.
    EXPECT_EQ(ViewCube, afterClick);
    w->UndoAction->trigger();
    EXPECT_EQ(EditCube, CubeBuffer{});
    EXPECT_FALSE(t->isVisible());
}

TEST_F(TimelineWindowTest, EditingIsRefusedWhilePlayingAndComesBackOnStopAndAtTheEnd)
{
    openTimeline();
    // The second frame lasts long enough to be stopped in.
    std::vector<Frame> frames{{patternFor(0), 30}, {patternFor(1), 60000}, {patternFor(2), 30}};
    setSequence(Sequence(frames));
    w->ButtonLEDOn->click(); // a step that undo must not reach while playing
    const int steps = undoStack().count();
    // A copy taken after the LEDs on edit, so its first frame is fully lit and no longer
    // patternFor(0).
    const Sequence edited = sequence();

    t->ButtonPlay->click();
    ASSERT_TRUE(t->playing());
    const std::vector<QWidget*> editing{w->ButtonLEDOn,      w->ButtonLEDOff,   w->ButtonLEDRnd,
                                        w->ButtonClearLayer, t->ButtonNewFrame, t->ButtonDuplicate,
                                        t->ButtonDelete,     t->ButtonMoveLeft, t->ButtonMoveRight,
                                        t->SpinDuration,     t->ButtonOpen,     t->ButtonPlay,
                                        w->CheckBoxAutoRnd};
    for (QWidget* control : editing)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Open in the main window is an action and not a widget, so it cannot be in the list above.
    EXPECT_FALSE(w->ffnen1->isEnabled());
    EXPECT_TRUE(t->ButtonStop->isEnabled());
    EXPECT_EQ(EditCube, edited.frame(0).cube);

    // The first frame lasts 30 ms, then the second stays for a minute, which leaves time for the
    // refused edits below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sequence().selected() == 1; }, 5000));
    expectEditorShowsSelectedFrame();
    clickCell(3, 3);
    // Called directly because click() does nothing on a disabled button; the handler itself has to
    // refuse.
    w->ButtonLEDRndClick(); // what an auto-random tick does
    w->UndoAction->trigger();
    t->UndoAction->trigger();
    EXPECT_EQ(undoStack().count(), steps);
    // An undo would leave the count as it is and only move the index, so both are checked.
    EXPECT_EQ(undoStack().index(), steps);
    EXPECT_EQ(EditCube, patternFor(1));
    // Only the frames are compared, since playing has moved the selection from 0 to 1.
    EXPECT_EQ(sequence().frames(), edited.frames());

    t->ButtonStop->click();
    EXPECT_FALSE(t->playing());
    EXPECT_EQ(sequence().selected(), 1) << "stops at the frame showing";
    EXPECT_EQ(EditCube, patternFor(1));
    // Delete and both Move buttons can all be expected on again because playback stopped on the
    // middle frame of three.
    for (QWidget* control : editing)
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(w->ffnen1->isEnabled());
    EXPECT_FALSE(t->ButtonStop->isEnabled());
    // The same click that was refused during playback now makes a step.
    clickCell(3, 3);
    EXPECT_EQ(undoStack().count(), steps + 1);

    // To the end on its own. Play on the last frame starts from the first, so every frame
    // lasts 30 ms now.
    sequence().setDuration(1, 30);
    clickFrame(2);
    t->ButtonPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 5000));
    // Without Loop, playback ends with the last frame still selected and shown.
    EXPECT_EQ(sequence().selected(), 2);
    EXPECT_EQ(EditCube, patternFor(2));
    EXPECT_TRUE(w->ButtonLEDOn->isEnabled());
    EXPECT_TRUE(t->ButtonNewFrame->isEnabled());
}

TEST_F(TimelineWindowTest, LoopStartsOverFromTheFirstFrame)
{
    openTimeline();
    setSequence(sequenceOf(3, 40));
    clickFrame(1);
    t->CheckBoxLoop->setChecked(true);
    std::vector<int> shown;
    // Records each frame the player announces. Playing from frame 1 with no late ticks gives 1, 2,
    // 0, 1, 2.
    QObject::connect(&t->player(), &FramePlayer::showFrame,
                     [&](int frame) { shown.push_back(frame); });
    t->ButtonPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 5; }, 5000));
    // Also ends the calls into the local vector before it goes out of scope.
    t->ButtonStop->click();
    ASSERT_GE(shown.size(), 4u);
    // Late ticks may skip a frame, but the strip is started over.
    EXPECT_EQ(shown[0], 1);
    // The search skips the starting entry. Playback began at frame 1, so a 0 can only come from
    // starting over.
    EXPECT_NE(std::find(shown.begin() + 1, shown.end(), 0), shown.end());
    EXPECT_EQ(EditCube, sequence().selectedFrame().cube);
}

} // namespace
