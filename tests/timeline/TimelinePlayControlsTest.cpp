// The controls around playback: "Loop" changed while playing, closing the window while
// playing, and the sound mode's hold on the cube.
#include "TimelineFixture.h"

#include "TfrmSounds.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <functional>
#include <vector>

namespace {

// The ways a user changes a check box: the mouse, the keyboard, and an assistive tool's
// "Toggle" action, which emits no clicked signal.
struct ToggleRoute
{
    const char* name;
    std::function<void(QCheckBox*)> toggle;
};

void PrintTo(const ToggleRoute& route, std::ostream* os)
{
    *os << route.name;
}

class LoopWhilePlayingTest : public TimelineFixture,
                             public ::testing::WithParamInterface<ToggleRoute>
{
protected:
    std::vector<int> shown;

    void SetUp() override
    {
        TimelineFixture::SetUp();
        openTimeline();
        QObject::connect(&t->player(), &FramePlayer::showFrame,
                         [this](int frame) { shown.push_back(frame); });
    }
    void toggleLoop(bool checked)
    {
        GetParam().toggle(t->CheckBoxLoop);
        ASSERT_EQ(t->CheckBoxLoop->isChecked(), checked);
    }
    // The strip was started over: the first frame came after a later one.
    bool startedOver() const
    {
        for (std::size_t i = 1; i < shown.size(); ++i)
            if (shown[i] == 0 && shown[i - 1] != 0)
                return true;
        return false;
    }
};

TEST_P(LoopWhilePlayingTest, UntickedEndsThePlaybackAtTheEndOfThePass)
{
    setSequence(sequenceOf(3, 30));
    toggleLoop(true);
    t->ButtonPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedOver(); }, 5000));
    toggleLoop(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 5000)) << "still looping";
    EXPECT_EQ(shown.back(), 2);
    EXPECT_EQ(sequence().selected(), 2);
    EXPECT_EQ(EditCube, patternFor(2));
    EXPECT_FALSE(w->editingLocked());
    EXPECT_TRUE(t->ButtonPlay->isEnabled());
}

TEST_P(LoopWhilePlayingTest, TickedGoesOnFromTheFirstFrameAfterTheLast)
{
    // The first frame lasts long enough for the box to be ticked before the end.
    setSequence(Sequence({{patternFor(0), 1000}, {patternFor(1), 30}, {patternFor(2), 30}}));
    t->ButtonPlay->click();
    ASSERT_TRUE(t->playing());
    toggleLoop(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedOver() || !t->playing(); }, 5000));
    EXPECT_TRUE(startedOver()) << "stopped at the end";
    EXPECT_TRUE(t->playing());
    // Unticked again in the second pass: that pass is the last.
    toggleLoop(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 5000));
    EXPECT_EQ(shown.back(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, LoopWhilePlayingTest,
    ::testing::Values(
        ToggleRoute{"Mouse", [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton); }},
        ToggleRoute{"SpaceKey",
                    [](QCheckBox* box) {
                        box->setFocus(Qt::TabFocusReason);
                        QTest::keyClick(box, Qt::Key_Space);
                    }},
        ToggleRoute{"AssistiveToggle",
                    [](QCheckBox* box) {
                        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
                        ASSERT_TRUE(a && a->actionInterface());
                        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

using TimelinePlayControlsTest = TimelineFixture;

// Closing only hides the window, so it must not leave an animation playing nobody can stop,
// with the editor locked.
TEST_F(TimelinePlayControlsTest, ClosingTheWindowWhilePlayingStopsAndUnlocksTheEditor)
{
    openTimeline();
    setSequence(sequenceOf(3, 30));
    t->CheckBoxLoop->setChecked(true);
    t->ButtonPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sequence().selected() == 1; }, 5000));
    ASSERT_TRUE(w->editingLocked());

    t->close();
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(t->playing());
    const int stoppedAt = sequence().selected();
    const int frames = sequence().count();
    int shownSince = 0;
    QObject::connect(&t->player(), &FramePlayer::showFrame, [&](int) { ++shownSince; });
    QTest::qWait(200);
    EXPECT_EQ(shownSince, 0);
    EXPECT_EQ(sequence().selected(), stoppedAt);
    EXPECT_EQ(EditCube, patternFor(stoppedAt));
    EXPECT_EQ(sequence().count(), frames);

    EXPECT_FALSE(w->editingLocked());
    for (QWidget* control : std::vector<QWidget*>{w->ButtonLEDOn, w->ButtonLEDOff, w->ButtonLEDRnd,
                                                  w->ButtonClearLayer, w->CheckBoxAutoRnd})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(w->ffnen1->isEnabled());
    const int steps = undoStack().count();
    clickCell(2, 2);
    EXPECT_EQ(undoStack().count(), steps + 1);
    w->UndoAction->trigger();
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(undoStack().index(), steps);

    openTimeline();
    EXPECT_TRUE(t->ButtonPlay->isEnabled());
    EXPECT_FALSE(t->ButtonStop->isEnabled());
    EXPECT_TRUE(t->ButtonNewFrame->isEnabled());
}

// "Capture Sound to Cube" holds the cube: the spectrum it draws into the view stays, so the
// animation neither edits nor plays meanwhile, and an animation playing when it is ticked
// stops.
TEST_F(TimelinePlayControlsTest, SoundModeHoldsTheAnimationsEditingAndPlay)
{
    openTimeline();
    setSequence(sequenceOf(3, 100));
    clickFrame(1);
    QCheckBox* capture = windows.sounds->CheckBoxCaptureSndToCube;
    const std::vector<QWidget*> held{t->ButtonNewFrame, t->ButtonDuplicate, t->ButtonDelete,
                                     t->ButtonMoveLeft, t->ButtonMoveRight, t->SpinDuration,
                                     t->ButtonPlay};
    const std::vector<QWidget*> cubeButtons{w->ButtonLEDOn, w->ButtonLEDOff, w->ButtonLEDRnd,
                                            w->ButtonClearLayer, w->TrackBar1};
    const auto expectEnabled = [](const std::vector<QWidget*>& controls, bool on) {
        for (QWidget* control : controls)
            EXPECT_EQ(control->isEnabled(), on) << control->objectName().toStdString();
    };

    capture->click();
    ASSERT_TRUE(capture->isChecked());
    expectEnabled(held, false);
    expectEnabled(cubeButtons, false);
    EXPECT_TRUE(w->CheckBoxAutoRnd->isEnabled());
    // What the spectrum drew stays in the view: choosing another frame does not replace it.
    ViewCube = patternFor(9);
    clickFrame(2);
    EXPECT_EQ(sequence().selected(), 1);
    EXPECT_EQ(ViewCube, patternFor(9));
    EXPECT_EQ(sequence().count(), 3);

    capture->click();
    expectEnabled(held, true);
    expectEnabled(cubeButtons, true);

    // Ticked while an animation plays: the playback ends and sound mode holds what it holds.
    t->CheckBoxLoop->setChecked(true);
    t->ButtonPlay->click();
    ASSERT_TRUE(t->playing());
    EXPECT_FALSE(w->CheckBoxAutoRnd->isEnabled());
    capture->click();
    EXPECT_FALSE(t->playing());
    expectEnabled(held, false);
    expectEnabled(cubeButtons, false);
    EXPECT_TRUE(w->CheckBoxAutoRnd->isEnabled());
    EXPECT_TRUE(w->ffnen1->isEnabled());
    EXPECT_FALSE(t->ButtonStop->isEnabled());
    capture->click();
    clickFrame(1);
    expectEnabled(held, true);
    expectEnabled(cubeButtons, true);
    EXPECT_FALSE(w->editingLocked());
}

} // namespace
