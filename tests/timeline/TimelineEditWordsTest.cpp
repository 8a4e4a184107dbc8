// What the animation window's edits say and reach: the duration field over a selection, the
// reason when every frame is to go, the undo and redo items, and the menus' accelerators.
#include "TimelineFixture.h"

#include "LedseqFormat.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace {

// Plays the user at the animation window: tests click frames and cells, type into fields and
// trigger actions, then read back frame durations, action texts and the status line. Each test
// begins with the window open on five frames of 100 ms and an empty undo stack, which is what lets
// it check exact step counts. Key presses go to whichever widget has the focus, so a selection is
// made first and the receiving widget activated just before typing.
class TimelineEditWordsTest : public TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        openTimeline();
        setSequence(sequenceOf(5, 100));
        undoStack().clear();
    }
    // Focus settles only once the window is active, and both arrive through the event loop, hence
    // the two waits. A failed ASSERT leaves this helper alone; the calling test carries on.
    void activate(QWidget* focus)
    {
        t->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(t));
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 2000));
    }
    // Both ends are zero-based and included. The plain click sets the anchor and the Shift click
    // extends to the last frame; with first equal to last the same frame is clicked twice and
    // stays the only one selected.
    void selectRange(int first, int last)
    {
        clickFrame(first);
        QTest::mouseClick(t->FrameStrip1->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          t->FrameStrip1->slotRect(last).center());
    }
    std::vector<int> durations()
    {
        std::vector<int> out;
        for (int i = 0; i < sequence().count(); ++i)
            out.push_back(sequence().frame(i).durationMs);
        return out;
    }
};

TEST_F(TimelineEditWordsTest, DurationFieldSetsEverySelectedFrameInOneStep)
{
    const struct
    {
        const char* what;
        int first, last;
        std::vector<int> expected;
    } cases[] = {
        {"frames 1-3", 0, 2, {250, 250, 250, 100, 100}},
        {"frames 2-5", 1, 4, {100, 250, 250, 250, 250}},
        {"one frame", 3, 3, {100, 100, 100, 250, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setSequence(sequenceOf(5, 100));
        undoStack().clear();
        selectRange(c.first, c.last);
        ASSERT_EQ(t->selection().size(), c.last - c.first + 1);
        activate(t->SpinDuration);
        // Typed digits must replace the old value; without this they would be added to the 100
        // already in the field.
        t->SpinDuration->selectAll();
        QTest::keyClicks(t->SpinDuration, "250");
        QTest::keyClick(t->SpinDuration, Qt::Key_Return);
        EXPECT_EQ(durations(), c.expected);
        // One step covers both the number of frames and the three digits typed: neither may split
        // the edit, or the single undo below would restore only part of it.
        EXPECT_EQ(undoStack().count(), 1);
        EXPECT_EQ(t->selection().size(), c.last - c.first + 1) << "the selection stays";
        undoStack().undo();
        EXPECT_EQ(durations(), std::vector<int>(5, 100));
    }
}

TEST_F(TimelineEditWordsTest, RemovingEveryFrameSaysWhyNothingHappened)
{
    const struct
    {
        const char* what;
        int frames;
        QKeyCombination key;
        QString status;
    } cases[] = {
        {"Delete", 5, QKeyCombination(Qt::Key_Delete),
         "Nothing deleted: an animation keeps at least one frame."},
        {"Ctrl+X", 5, Qt::CTRL | Qt::Key_X, "Nothing cut: an animation keeps at least one frame."},
        {"Delete of the only frame", 1, QKeyCombination(Qt::Key_Delete),
         "Nothing deleted: an animation keeps at least one frame."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setSequence(sequenceOf(c.frames, 100));
        undoStack().clear();
        activate(t->FrameStrip1);
        t->SelectAllAction->trigger();
        ASSERT_EQ(t->selection().size(), c.frames);
        QTest::keyClick(t->FrameStrip1, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(sequence().count(), c.frames);
        // A refused removal must leave no step, or Undo would offer to take back nothing.
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(t->LabelStatus->text(), c.status);
    }
    // With one frame left out of the selection the same key removes the others.
    setSequence(sequenceOf(5, 100));
    // Indexes 1 to 4 are four of the five frames, so exactly one is left.
    selectRange(1, 4);
    activate(t->FrameStrip1);
    QTest::keyClick(t->FrameStrip1, Qt::Key_Delete);
    EXPECT_EQ(sequence().count(), 1);
}

TEST_F(TimelineEditWordsTest, UndoAndRedoAreEnabledOnlyWithSomethingToTakeBack)
{
    const auto expectEnabled = [&](bool undo, bool redo) {
        EXPECT_EQ(t->UndoAction->isEnabled(), undo);
        EXPECT_EQ(t->RedoAction->isEnabled(), redo);
    };
    t->ButtonNewFrame->click();
    expectEnabled(true, false);
    undoStack().undo();
    expectEnabled(false, true);
    // After the undo, the redo item carries the name of the step it would repeat; once that is
    // redone, the item falls back to the bare word.
    EXPECT_EQ(t->RedoAction->text(), "&Redo New frame");
    undoStack().redo();
    expectEnabled(true, false);
    EXPECT_EQ(t->RedoAction->text(), "&Redo");
}

TEST_F(TimelineEditWordsTest, UndoItemsNameWhatWasDone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.ledseq"));
    {
        // The inner scope closes the file, so its bytes are on disk before the window reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LedseqFormat::toBytes(sequenceOf(3, 100)));
    }
    // Opening starts a fresh history, so it names no step of its own; it brings the frames.
    dialogs.choices = {1};
    dialogs.chosenFiles = {path};
    t->ButtonOpen->click();
    ASSERT_EQ(sequence().count(), 3);
    EXPECT_FALSE(t->UndoAction->isEnabled());
    // The actions run in the loop, one after another on the same document and with no undo between
    // them, so each text must name the newest step.
    const struct
    {
        const char* what;
        std::function<void()> act;
        QString undo;
    } cases[] = {
        {"a cell",
         [&] {
             w->TrackBar1->setValue(2);
             // The text counts from one and puts the second argument first: clickCell(4, 2)
             // becomes (3, 5), and the layer is the track bar's value.
             clickCell(4, 2);
         },
         "&Undo Switch LED (3, 5) in layer 2"},
        {"a corner cell",
         [&] {
             w->TrackBar1->setValue(8);
             clickCell(7, 0);
         },
         "&Undo Switch LED (1, 8) in layer 8"},
        {"a transform of two frames",
         [&] {
             selectRange(1, 2);
             t->TransformActions[static_cast<int>(CubeOperation::Invert)]->trigger();
         },
         "&Undo Invert 2 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(t->UndoAction->text(), c.undo);
    }
}

// Alt and a letter must reach one item: two items with the same letter in one menu make the
// key pick the first and leave the other without one.
TEST_F(TimelineEditWordsTest, EveryMenuGivesEachItemALetterOfItsOwn)
{
    // Finds the letter after a single ampersand, lower-cased because Alt ignores case. A doubled
    // ampersand is a literal one and both halves are skipped: "Cut && &Paste" gives p. Text
    // without a letter gives a null QChar.
    const auto letterOf = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
        return {};
    };
    // With something to undo and to redo, the items show their longest texts.
    t->ButtonNewFrame->click();
    t->ButtonNewFrame->click();
    undoStack().undo();
    for (QAction* menuAction : t->MenuBar->actions()) {
        QMenu* menu = menuAction->menu();
        ASSERT_NE(menu, nullptr);
        // A new map for each menu, since the same letter may be used again in another menu.
        std::map<QChar, QString> taken;
        for (QAction* a : menu->actions()) {
            const QChar letter = letterOf(a->text());
            if (a->isSeparator() || letter.isNull())
                continue;
            // emplace keeps the first holder of a letter and reports false for a second, so the
            // message can name both items.
            const auto [at, fresh] = taken.emplace(letter, a->text());
            EXPECT_TRUE(fresh) << menu->title().toStdString() << ": " << a->text().toStdString()
                               << " and " << at->second.toStdString() << " share "
                               << QString(letter).toStdString();
        }
    }
}

} // namespace
