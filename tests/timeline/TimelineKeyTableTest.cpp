// The animation's keys in both windows, wherever the focus is: what each key does with the
// focus on the strip, on a button and in the duration field of the Animation window, and on
// the layer track bar and a button of the main window; then selecting by keyboard.
#include "TimelineFixture.h"

#include "CubeTransform.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <array>

namespace {

enum class Place
{
    Strip,
    Button,   // a button of the Animation window reached by Tab
    Duration, // the duration field, its text selected for typing over
    TrackBar, // the main window's layer track bar
    MainButton,
};
constexpr std::array<Place, 5> Places{Place::Strip, Place::Button, Place::Duration, Place::TrackBar,
                                      Place::MainButton};

const char* placeName(Place p)
{
    switch (p) {
    case Place::Strip:
        return "strip";
    case Place::Button:
        return "button";
    case Place::Duration:
        return "duration field";
    case Place::TrackBar:
        return "track bar";
    case Place::MainButton:
        return "main window's button";
    }
    return "?";
}

// What a key did, seen from the animation, the history and the controls.
enum class Effect
{
    Nothing, // the animation, its history, the current frame and the layer as they were
    NewFrame,
    Duplicate,
    DeleteFrame,
    Previous,
    Next,
    First,
    Play,
    Save,
    Undo,
    Redo,
    ShiftLeft,
    Invert,
    Extend,    // frames 3 and 4 selected, 4 current
    MoveRight, // the focused "Move right" button pressed
    LedsOn,    // the focused "Set LED's ON" button pressed
    Layer,     // the track bar moved
};

struct KeyRow
{
    const char* name;
    QKeyCombination key;
    // One per place, in the order of Places.
    std::array<Effect, 5> effects;
};

class TimelineKeyTableTest : public TimelineFixture
{
protected:
    QTemporaryDir dir;

    std::string order()
    {
        std::string text;
        for (const Frame& f : sequence().frames()) {
            char c = '?';
            for (int n = 0; n < 10; ++n)
                if (f.cube == patternFor(n))
                    c = static_cast<char>('0' + n);
            text += c;
        }
        return text;
    }
    void focus(QWidget* widget, Qt::FocusReason reason)
    {
        widget->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus(reason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 2000));
    }
    QWidget* placeWidget(Place p)
    {
        switch (p) {
        case Place::Strip:
            return t->FrameStrip1;
        case Place::Button:
            return t->ButtonMoveRight;
        case Place::Duration:
            return t->SpinDuration;
        case Place::TrackBar:
            return w->TrackBar1;
        case Place::MainButton:
            return w->ButtonLEDOn;
        }
        return nullptr;
    }
    // Eight frames, the third current; two duration steps in the history, the second undone
    // (so both undo and redo have something to do); layer 4 shown; no file written yet.
    void prepare()
    {
        t->ButtonStop->click();
        setSequence(sequenceOf(8, 100));
        undoStack().clear();
        t->FrameStrip1FrameChosen(2);
        dialogs.numbers = {200, 300};
        t->SetDurationAction->trigger();
        t->SetDurationAction->trigger();
        undoStack().undo();
        w->TrackBar1->setValue(4);
        QFile::remove(savedPath());
        dialogs.clear();
        dialogs.chosenFiles = {savedPath()};
    }
    QString savedPath() const { return dir.filePath(QStringLiteral("keys.ledseq")); }

    void expectEffect(Effect effect)
    {
        const bool playing = t->playing();
        t->ButtonStop->click();
        const std::string unchanged = "01234567";
        std::string expectedOrder = unchanged;
        int current = 2;
        int undoIndex = 1;
        int layer = 4;
        std::vector<int> selected{2};
        switch (effect) {
        case Effect::NewFrame:
            expectedOrder = "012?34567";
            current = 3;
            selected = {3};
            undoIndex = 2;
            break;
        case Effect::Duplicate:
            expectedOrder = "012234567";
            current = 3;
            selected = {3};
            undoIndex = 2;
            break;
        case Effect::DeleteFrame:
            expectedOrder = "0134567";
            undoIndex = 2;
            break;
        case Effect::Previous:
            current = 1;
            selected = {1};
            break;
        case Effect::Next:
            current = 3;
            selected = {3};
            break;
        case Effect::First:
            current = 0;
            selected = {0};
            break;
        case Effect::Undo:
            undoIndex = 0;
            break;
        case Effect::Redo:
            undoIndex = 2;
            break;
        case Effect::ShiftLeft:
        case Effect::Invert:
            EXPECT_EQ(sequence().frame(2).cube,
                      CubeBuffer(transformed(patternFor(2), effect == Effect::Invert
                                                                ? CubeOperation::Invert
                                                                : CubeOperation::ShiftLeft)));
            expectedOrder = "01?34567";
            undoIndex = 2;
            break;
        case Effect::Extend:
            current = 3;
            selected = {2, 3};
            break;
        case Effect::MoveRight:
            expectedOrder = "01324567";
            current = 3;
            selected = {3};
            undoIndex = 2;
            break;
        case Effect::LedsOn: {
            CubeBuffer lit;
            lit.fill(1);
            EXPECT_EQ(sequence().frame(2).cube, lit);
            expectedOrder = "01?34567";
            undoIndex = 2;
            break;
        }
        case Effect::Layer:
            EXPECT_NE(w->TrackBar1->value(), 4);
            layer = w->TrackBar1->value();
            break;
        case Effect::Nothing:
        case Effect::Play:
        case Effect::Save:
            break;
        }
        EXPECT_EQ(playing, effect == Effect::Play);
        EXPECT_EQ(QFile::exists(savedPath()), effect == Effect::Save);
        EXPECT_EQ(order(), expectedOrder);
        EXPECT_EQ(sequence().selected(), current);
        EXPECT_EQ(t->selection().indexes(), selected);
        EXPECT_EQ(undoStack().index(), undoIndex);
        EXPECT_EQ(w->TrackBar1->value(), layer);
        EXPECT_EQ(EditCube, sequence().selectedFrame().cube);
    }
};

TEST_F(TimelineKeyTableTest, EachKeyInEachWindowWhereverTheFocusIs)
{
    ASSERT_TRUE(dir.isValid());
    openTimeline();
    using E = Effect;
    //                                            strip     button  duration   track bar mainbutton
    const KeyRow rows[] = {
        {"Insert",
         Qt::Key_Insert,
         {E::NewFrame, E::NewFrame, E::NewFrame, E::NewFrame, E::NewFrame}},
        {"Ctrl+D",
         Qt::CTRL | Qt::Key_D,
         {E::Duplicate, E::Duplicate, E::Duplicate, E::Duplicate, E::Duplicate}},
        {"Delete",
         Qt::Key_Delete,
         {E::DeleteFrame, E::DeleteFrame, E::Nothing, E::DeleteFrame, E::DeleteFrame}},
        {"Left", Qt::Key_Left, {E::Previous, E::Nothing, E::Nothing, E::Layer, E::Nothing}},
        {"Right", Qt::Key_Right, {E::Next, E::Nothing, E::Nothing, E::Layer, E::Nothing}},
        {"Comma", Qt::Key_Comma, {E::Previous, E::Previous, E::Nothing, E::Previous, E::Previous}},
        {"Period", Qt::Key_Period, {E::Next, E::Next, E::Nothing, E::Next, E::Next}},
        {"Home", Qt::Key_Home, {E::First, E::First, E::Nothing, E::Layer, E::Nothing}},
        {"Space", Qt::Key_Space, {E::Play, E::MoveRight, E::Nothing, E::Play, E::LedsOn}},
        {"Ctrl+S", Qt::CTRL | Qt::Key_S, {E::Save, E::Save, E::Save, E::Save, E::Save}},
        {"Ctrl+Z", Qt::CTRL | Qt::Key_Z, {E::Undo, E::Undo, E::Undo, E::Undo, E::Undo}},
        {"Ctrl+Y", Qt::CTRL | Qt::Key_Y, {E::Redo, E::Redo, E::Redo, E::Redo, E::Redo}},
        {"Ctrl+Shift+Z",
         Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
         {E::Redo, E::Redo, E::Redo, E::Redo, E::Redo}},
        {"Alt+Left",
         Qt::ALT | Qt::Key_Left,
         {E::ShiftLeft, E::ShiftLeft, E::ShiftLeft, E::ShiftLeft, E::ShiftLeft}},
        {"Ctrl+I", Qt::CTRL | Qt::Key_I, {E::Invert, E::Invert, E::Invert, E::Invert, E::Invert}},
        {"Shift+Right",
         Qt::SHIFT | Qt::Key_Right,
         {E::Extend, E::Nothing, E::Nothing, E::Layer, E::Nothing}},
    };
    for (const KeyRow& row : rows) {
        for (std::size_t i = 0; i < Places.size(); ++i) {
            const Place place = Places[i];
            SCOPED_TRACE(std::string(row.name) + " on the " + placeName(place));
            prepare();
            QWidget* target = placeWidget(place);
            focus(target, Qt::TabFocusReason);
            if (place == Place::Duration)
                t->SpinDuration->selectAll();
            QTest::keyClick(QApplication::focusWidget(), row.key.key(),
                            row.key.keyboardModifiers());
            expectEffect(row.effects[i]);
            if (HasFailure())
                return;
        }
    }
}

// A button used with the mouse leaves the focus where it was, so Space plays next.
TEST_F(TimelineKeyTableTest, SpaceAfterAClickedButtonPlays)
{
    openTimeline();
    setSequence(sequenceOf(8, 100));
    focus(t->FrameStrip1, Qt::MouseFocusReason);
    for (QAbstractButton* b : t->findChildren<QAbstractButton*>())
        EXPECT_EQ(b->focusPolicy(), Qt::TabFocus) << b->objectName().toStdString();
    QTest::mouseClick(t->ButtonNewFrame, Qt::LeftButton);
    ASSERT_EQ(sequence().count(), 9);
    EXPECT_TRUE(t->FrameStrip1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(t->playing());
    EXPECT_EQ(sequence().count(), 9);
    t->ButtonStop->click();
}

// From the main window with the Animation window closed: the frame keys bring it up without
// taking the keyboard, the transform keys change the drawn pattern alone.
TEST_F(TimelineKeyTableTest, MainWindowKeysWithTheAnimationWindowClosed)
{
    focus(w->TrackBar1, Qt::TabFocusReason);
    ASSERT_FALSE(t->isVisible());
    w->showPattern(patternFor(3));
    const CubeBuffer before = EditCube;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(EditCube, CubeBuffer(transformed(before, CubeOperation::ShiftUp)));
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(undoStack().count(), 1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(sequence().count(), 2);
    EXPECT_EQ(sequence().selected(), 1);
    EXPECT_TRUE(w->TrackBar1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma);
    EXPECT_EQ(sequence().selected(), 0);
    EXPECT_EQ(EditCube, sequence().frame(0).cube);
}

// Shift with the arrows, Home and End takes the range from the anchor; Ctrl+Space takes the
// current frame out of the selection; the status line counts the selection.
TEST_F(TimelineKeyTableTest, RangeSelectionByKeyboard)
{
    openTimeline();
    setSequence(sequenceOf(30, 100));
    focus(t->FrameStrip1, Qt::TabFocusReason);
    t->FrameStrip1FrameChosen(4);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    };
    const auto range = [](int first, int last) {
        std::vector<int> frames;
        for (int i = first; i <= last; ++i)
            frames.push_back(i);
        return frames;
    };
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(t->selection().indexes(), range(4, 6));
    EXPECT_EQ(sequence().selected(), 6);
    EXPECT_TRUE(t->LabelStatus->text().endsWith(" · 3 of 30 selected"))
        << t->LabelStatus->text().toStdString();
    // Back across the anchor: the range turns round it.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(t->selection().indexes(), range(2, 4));
    EXPECT_EQ(sequence().selected(), 2);
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(t->selection().indexes(), range(4, 29));
    EXPECT_EQ(sequence().selected(), 29);
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(t->selection().indexes(), range(0, 4));
    EXPECT_EQ(EditCube, sequence().frame(0).cube);
    EXPECT_TRUE(t->LabelStatus->text().endsWith(" · 5 of 30 selected"));

    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(t->selection().indexes(), range(1, 4));
    EXPECT_FALSE(t->playing());
    // The selection acts as a whole: one step deletes the four frames.
    key(Qt::Key_Delete);
    EXPECT_EQ(sequence().count(), 26);
    EXPECT_EQ(undoStack().count(), 1);

    // A plain arrow selects one frame again, and the count leaves the status line.
    key(Qt::Key_Right);
    EXPECT_EQ(t->selection().size(), 1);
    EXPECT_FALSE(t->LabelStatus->text().contains("selected"));
}

// Escape in the middle of a drag: the release that follows drops nothing and the strip is
// as it was; Escape while playing stops, in either window.
TEST_F(TimelineKeyTableTest, EscapeCancelsADragAndStopsPlayback)
{
    openTimeline();
    setSequence(sequenceOf(8, 100));
    undoStack().clear();
    QWidget* viewport = t->FrameStrip1->viewport();
    const QPoint start = t->FrameStrip1->slotRect(1).center();
    const QPoint end(t->FrameStrip1->slotRect(3).left() + 2, start.y());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, start);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      t->FrameStrip1->slotRect(2).center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, start + QPoint(12, 0));
    QTest::mouseMove(viewport, end);
    ASSERT_TRUE(t->FrameStrip1->dragging());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(t->FrameStrip1->dragging());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    EXPECT_EQ(order(), "01234567");
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(t->selection().indexes(), (std::vector<int>{1, 2}));

    for (QWidget* window : {static_cast<QWidget*>(t), static_cast<QWidget*>(w)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        t->ButtonPlay->click();
        ASSERT_TRUE(t->playing());
        focus(window == t ? static_cast<QWidget*>(t->FrameStrip1) : w->TrackBar1,
              Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(t->playing());
        EXPECT_FALSE(w->editingLocked());
    }
}

// Shift+Space plays from the first selected frame to the last and stops there, or starts
// that span over with Loop on; Play on the last frame plays from the first.
TEST_F(TimelineKeyTableTest, PlayingTheSelectionAndFromTheLastFrame)
{
    openTimeline();
    setSequence(sequenceOf(8, 5));
    std::vector<int> shown;
    QObject::connect(&t->player(), &FramePlayer::showFrame,
                     [&](int) { shown.push_back(sequence().selected()); });
    focus(t->FrameStrip1, Qt::TabFocusReason);
    t->FrameStrip1FrameChosen(2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(t->selection().indexes(), (std::vector<int>{2, 3, 4}));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(t->playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 10000));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 2);
    for (int frame : shown)
        EXPECT_TRUE(frame >= 2 && frame <= 4) << frame;
    EXPECT_FALSE(w->editingLocked());

    // With Loop on the span starts over at its first frame until it is stopped.
    t->CheckBoxLoop->setChecked(true);
    t->FrameStrip1FrameChosen(2);
    t->FrameStrip1FrameExtended(4);
    shown.clear();
    t->PlaySelectionAction->trigger();
    const auto startedOver = [&] {
        for (std::size_t i = 1; i < shown.size(); ++i)
            if (shown[i] == 2 && shown[i - 1] != 2)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(startedOver, 10000));
    EXPECT_TRUE(t->playing());
    t->PlaySelectionAction->trigger();
    EXPECT_FALSE(t->playing());
    for (int frame : shown)
        EXPECT_TRUE(frame >= 2 && frame <= 4) << frame;
    t->CheckBoxLoop->setChecked(false);

    // Play on the last frame: from the first.
    t->LastFrameAction->trigger();
    shown.clear();
    t->ButtonPlay->click();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    t->ButtonStop->click();
}

} // namespace
