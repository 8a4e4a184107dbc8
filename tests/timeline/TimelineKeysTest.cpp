// The undo keys as a user presses them, wherever the focus is, and the steps that editing
// the frame duration leaves in the history.
#include "TimelineFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

#include <vector>

namespace {

class TimelineKeysTest : public TimelineFixture
{
protected:
    void activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Into the duration field as a click does, its text selected for typing over.
    void focusDuration()
    {
        if (!t->isActiveWindow())
            activate(t);
        if (!t->SpinDuration->hasFocus()) {
            t->SpinDuration->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return t->SpinDuration->hasFocus(); }, 2000));
        }
        t->SpinDuration->selectAll();
    }
    void press(QWidget* target, QKeyCombination keys)
    {
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    }
    int duration() { return sequence().selectedFrame().durationMs; }
};

// Every control that can hold the focus in either window: the edit made before is undone
// and redone by the keys pressed on it.
TEST_F(TimelineKeysTest, UndoKeysWorkWhereverTheFocusIs)
{
    openTimeline();
    setSequence(sequenceOf(3, 100));
    clickFrame(1);
    std::vector<QWidget*> controls;
    for (QWidget* window : {static_cast<QWidget*>(w), static_cast<QWidget*>(t)}) {
        for (QWidget* c : window->findChildren<QWidget*>()) {
            if (c->focusPolicy() != Qt::NoFocus && !c->focusProxy() && c->isVisible() &&
                c->isEnabled())
                controls.push_back(c);
        }
    }
    ASSERT_GE(controls.size(), 10u);
    ASSERT_NE(std::find(controls.begin(), controls.end(), t->SpinDuration), controls.end());

    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().isEmpty() ? c->metaObject()->className()
                                               : c->objectName().toStdString());
        activate(c->window());
        c->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c->hasFocus(); }, 2000));
        w->ButtonLEDRnd->click();
        const int top = undoStack().index();
        const CubeBuffer edited = EditCube;

        press(c, Qt::CTRL | Qt::Key_Z);
        EXPECT_EQ(undoStack().index(), top - 1);
        EXPECT_NE(EditCube, edited);
        press(c, Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        EXPECT_EQ(undoStack().index(), top);
        EXPECT_EQ(EditCube, edited);
        press(c, Qt::CTRL | Qt::Key_Z);
        press(c, Qt::CTRL | Qt::Key_Y);
        EXPECT_EQ(undoStack().index(), top);
        EXPECT_EQ(EditCube, edited);
        EXPECT_TRUE(c->hasFocus());
    }
}

// Ctrl+Z in the duration field right after Enter undoes the duration; with digits typed but
// not yet entered it ends that edit and undoes it, so redo brings the typed value back.
TEST_F(TimelineKeysTest, UndoInTheDurationFieldUndoesTheDuration)
{
    openTimeline();
    setSequence(sequenceOf(2, 190));
    focusDuration();
    QTest::keyClicks(t->SpinDuration, "250");
    press(t->SpinDuration, Qt::Key_Return);
    ASSERT_EQ(duration(), 250);
    ASSERT_TRUE(t->SpinDuration->hasFocus());
    press(t->SpinDuration, Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(duration(), 190);
    EXPECT_EQ(t->SpinDuration->value(), 190);
    EXPECT_EQ(t->SpinDuration->text(), "190");
    press(t->SpinDuration, Qt::CTRL | Qt::Key_Y);
    EXPECT_EQ(duration(), 250);
    EXPECT_EQ(t->SpinDuration->text(), "250");

    t->SpinDuration->selectAll();
    QTest::keyClicks(t->SpinDuration, "300");
    press(t->SpinDuration, Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(duration(), 250);
    EXPECT_EQ(t->SpinDuration->text(), "250");
    press(t->SpinDuration, Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    EXPECT_EQ(duration(), 300);
    EXPECT_EQ(t->SpinDuration->text(), "300");
    EXPECT_FALSE(undoStack().canRedo());
}

// What the user does in the duration field, and the durations that undo then walks back
// through: one step per finished edit, the arrow or wheel steps between two ends one step.
struct DurationAction
{
    enum Kind
    {
        Type,  // digits typed over the field's text
        Enter, // Return
        Tab,   // to the next control
        Leave, // to the main window and back
        Up,
        Down,
        Wheel, // one notch up
        Undo,  // Ctrl+Z in the field
        Redo,  // Ctrl+Y in the field
    } kind;
    int value = 0;
};

struct DurationCase
{
    const char* name;
    std::vector<DurationAction> actions;
    // The duration after the actions, then after each Ctrl+Z until there is nothing left.
    std::vector<int> undone;
};

void PrintTo(const DurationCase& c, std::ostream* os)
{
    *os << c.name;
}

class DurationEditTest : public TimelineKeysTest, public ::testing::WithParamInterface<DurationCase>
{
};

TEST_P(DurationEditTest, UndoTakesBackOneFinishedEditAtATime)
{
    openTimeline();
    setSequence(sequenceOf(2, 190));
    using A = DurationAction;
    for (const A& a : GetParam().actions) {
        switch (a.kind) {
        case A::Type:
            focusDuration();
            QTest::keyClicks(t->SpinDuration, QString::number(a.value));
            break;
        case A::Enter:
            press(t->SpinDuration, Qt::Key_Return);
            break;
        case A::Tab:
            press(t->SpinDuration, Qt::Key_Tab);
            ASSERT_FALSE(t->SpinDuration->hasFocus());
            break;
        case A::Leave:
            activate(w);
            ASSERT_FALSE(t->SpinDuration->hasFocus());
            break;
        case A::Up:
        case A::Down:
            focusDuration();
            press(t->SpinDuration, a.kind == A::Up ? Qt::Key_Up : Qt::Key_Down);
            break;
        case A::Wheel: {
            focusDuration();
            const QPointF at = t->SpinDuration->rect().center();
            QWheelEvent notch(at, t->SpinDuration->mapToGlobal(at), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(t->SpinDuration, &notch);
            break;
        }
        case A::Undo:
        case A::Redo:
            focusDuration();
            press(t->SpinDuration, a.kind == A::Undo ? Qt::CTRL | Qt::Key_Z : Qt::CTRL | Qt::Key_Y);
            break;
        }
    }
    focusDuration();
    std::vector<int> undone{duration()};
    while (undoStack().canUndo()) {
        press(t->SpinDuration, Qt::CTRL | Qt::Key_Z);
        undone.push_back(duration());
        ASSERT_LE(undone.size(), 10u) << "undo does not step back";
    }
    EXPECT_EQ(undone, GetParam().undone);
    EXPECT_EQ(t->SpinDuration->value(), 190);
}

using A = DurationAction;
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationEditTest,
    ::testing::Values(
        DurationCase{"TypedAndTabbedTwice",
                     {{A::Type, 250}, {A::Tab}, {A::Type, 300}, {A::Tab}},
                     {300, 250, 190}},
        DurationCase{"TypedAndEnteredTwice",
                     {{A::Type, 250}, {A::Enter}, {A::Type, 300}, {A::Enter}},
                     {300, 250, 190}},
        DurationCase{"TypedThenFocusLeftTheWindow",
                     {{A::Type, 250}, {A::Leave}, {A::Type, 300}, {A::Enter}},
                     {300, 250, 190}},
        DurationCase{"ArrowStepsOfOneEdit", {{A::Up}, {A::Up}, {A::Up}, {A::Down}}, {192, 190}},
        DurationCase{
            "ArrowStepsEndedByEnter", {{A::Up}, {A::Up}, {A::Enter}, {A::Up}}, {193, 192, 190}},
        DurationCase{"WheelNotchesOfOneEdit", {{A::Wheel}, {A::Wheel}, {A::Wheel}}, {193, 190}},
        DurationCase{"ArrowStepsThenTabThenWheel",
                     {{A::Up}, {A::Up}, {A::Tab}, {A::Wheel}},
                     {193, 192, 190}},
        DurationCase{"StepsBackToTheStartLeaveNoStep", {{A::Up}, {A::Down}}, {190}},
        DurationCase{"TypedAcrossUndoAndRedo",
                     {{A::Type, 250}, {A::Enter}, {A::Undo}, {A::Redo}, {A::Type, 300}, {A::Enter}},
                     {300, 250, 190}},
        DurationCase{"ArrowStepsAcrossUndoAndRedo",
                     {{A::Up}, {A::Undo}, {A::Redo}, {A::Up}},
                     {192, 191, 190}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
