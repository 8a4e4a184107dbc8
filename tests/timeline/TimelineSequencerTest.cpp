// The animation window as a sequencer: selection by mouse, the clipboard, the keys, drag and
// drop, the wheel, transforms, the undo texts and the undo history, all through the window.
#include "TimelineFixture.h"

#include "FrameClipboard.h"
#include "StripGeometry.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QUndoView>
#include <QWheelEvent>

#include <functional>

namespace {

// Checks the strip's pixel arithmetic without a window. Each function takes positions in pixels
// plus the zoom, so the cases can be exact at slot edges, at both ends and at 100,000 frames.
TEST(StripGeometry, ZoomedSlotsScrollAndDrops)
{
    using namespace StripGeometry;
    // Everything below is a multiple of the slot width at zoom 1, so the expectations hold if the
    // slot size changes.
    const int w1 = slotWidth(1);
    EXPECT_EQ(slotWidth(4), 4 * w1);
    EXPECT_EQ(frameAt(3 * w1 + 1, 10, 1), 3);
    // At zoom 2 a slot is 2 * w1 wide, so the x that lay in frame 3 now lies in frame 1.
    EXPECT_EQ(frameAt(3 * w1 + 1, 10, 2), 1);
    // Ten slots cover 0 to 10 * w1 - 1; the next pixel belongs to no frame and gives -1.
    EXPECT_EQ(frameAt(10 * w1, 10, 1), -1);
    // Drops go to the nearest slot boundary, never past the ends.
    EXPECT_EQ(gapAt(2 * w1 + w1 / 2 - 1, 10, 1), 2);
    // One pixel either side of the middle of slot 2 decides between the gap before it (2) and the
    // gap after it (3).
    EXPECT_EQ(gapAt(2 * w1 + w1 / 2 + 1, 10, 1), 3);
    EXPECT_EQ(gapAt(-50, 10, 1), 0);
    EXPECT_EQ(gapAt(100 * w1, 10, 1), 10);
    // What is in view, at any zoom, on the longest strip.
    const Visible v = visibleFrames(99'990 * slotWidth(4), 3 * slotWidth(4), 100'000, 4);
    EXPECT_EQ(v.first, 99'990);
    // The view is exactly three slots wide from the left edge of 99,990, so the frame that starts
    // at its right edge does not count as visible.
    EXPECT_EQ(v.last, 99'992);
    // The view has room for ten slots but there are three frames, so the last visible index stops
    // at 2.
    EXPECT_EQ(visibleFrames(0, 10 * w1, 3, 1).last, 2);
    EXPECT_EQ(maxScroll(100'000, 500, 4), 100'000 * slotWidth(4) - 500);
    // A strip shorter than its view cannot scroll; the result is 0, not a negative range.
    EXPECT_EQ(maxScroll(1, 500, 1), 0);
    // Showing a frame moves the view as little as it can.
    const struct
    {
        // Traced for the first row: frame 5 ends at 6 * w1, and a view of 3 * w1 must scroll to 3
        // * w1 to show that edge. In the last row the slots are 2 * w1 wide, so the frame ends at
        // 12 * w1 and the scroll is 9 * w1.
        int frame, scroll, width, zoom, expected;
    } shows[] = {
        {5, 0, 3 * w1, 1, 3 * w1},      // right of the view: its right edge at the edge
        {1, 4 * w1, 3 * w1, 1, w1},     // left of it: its left edge at the edge
        {5, 4 * w1, 3 * w1, 1, 4 * w1}, // already in view
        {2, 0, w1 / 2, 1, 2 * w1},      // a view narrower than a slot: its left edge
        {5, 0, 3 * w1, 2, 5 * 2 * w1 + 2 * w1 - 3 * w1},
    };
    for (const auto& s : shows)
        EXPECT_EQ(scrollToShow(s.frame, s.scroll, s.width, s.zoom), s.expected) << s.frame;
    // The point under the middle of the view stays there through a zoom.
    EXPECT_EQ(scrollAfterZoom(1000, 200, 1, 2), 2 * 1200 - 200);
    // The inverse of the line above: the middle is at 2200 + 200 = 2400, which halves to 1200, so
    // the scroll returns to 1000.
    EXPECT_EQ(scrollAfterZoom(2200, 200, 2, 1), 1200 - 200);
    // The middle would ask for 100 - 200 = -100; the scroll is held at 0, so near the start the
    // middle point does move.
    EXPECT_EQ(scrollAfterZoom(0, 200, 2, 1), 0);
}

// Gives every test an open window on eight frames of 100 ms, patterns 0 to 7 in order, and an
// empty undo stack. Tests act through clicks, keys and actions, then compare order(), selected()
// and the undo count.
class TimelineSequencerTest : public TimelineFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own set-up has to come first, then the window, then the animation in it.
        TimelineFixture::SetUp();
        openTimeline();
        setSequence(sequenceOf(8, 100));
        // Cleared last, so that the undo counts in the tests are absolute, whatever the set-up
        // pushed.
        undoStack().clear();
    }
    // The slot's rectangle is looked up at the moment of the click, so it follows the current
    // scroll and zoom. The event goes to the viewport, whose coordinates slotRect uses.
    void click(int frame, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(t->FrameStrip1->viewport(), Qt::LeftButton, mods,
                          t->FrameStrip1->slotRect(frame).center());
    }
    std::vector<int> selected() const { return t->selection().indexes(); }
    // The frames' order, each by the number patternFor made it from ("01234567").
    std::string order()
    {
        std::string text;
        for (const Frame& f : sequence().frames()) {
            // A frame that matches none of patterns 0 to 9 stays '?', which is how a newly
            // inserted frame shows up in the text.
            char c = '?';
            for (int n = 0; n < 10; ++n)
                if (f.cube == patternFor(n))
                    c = static_cast<char>('0' + n);
            text += c;
        }
        return text;
    }
    // Window activation and focus arrive asynchronously from the window system, so both are waited
    // for; keys sent earlier might not reach the strip or its shortcuts. A failed ASSERT here
    // returns from this helper only.
    void activateStrip()
    {
        t->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(t));
        t->FrameStrip1->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->FrameStrip1->hasFocus(); }, 2000));
    }
    // The angle is in Qt's eighths of a degree: 120 is one notch, positive away from the user. The
    // pixel delta is left empty, so the strip has only the angle to go by.
    void wheel(QPoint angle, Qt::KeyboardModifiers mods)
    {
        const QPointF at = t->FrameStrip1->viewport()->rect().center();
        QWheelEvent e(at, t->FrameStrip1->viewport()->mapToGlobal(at), QPoint(), angle,
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(t->FrameStrip1->viewport(), &e);
    }
};

TEST_F(TimelineSequencerTest, ClickShiftClickAndCtrlClickSelectWithTheCurrentFrameInside)
{
    click(2);
    // Shift extends from the frame clicked before, 2, and makes the far end, 5, the current frame.
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(sequence().selected(), 5);
    expectEditorShowsSelectedFrame();
    // Ctrl on a selected frame takes it out. Frame 3 was not kept as current, since the current
    // frame has to stay inside the selection.
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4, 5}));
    click(7, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4, 5, 7}));
    EXPECT_EQ(sequence().selected(), 7);
    click(7, Qt::ControlModifier);
    // With 7 gone, {2, 4, 5} remain and 5 is closest to it.
    EXPECT_EQ(sequence().selected(), 5) << "the nearest selected frame becomes current";
    // A plain click on a frame of the selection makes it the only one.
    click(4);
    EXPECT_EQ(selected(), (std::vector<int>{4}));
    t->SelectAllAction->trigger();
    EXPECT_EQ(t->selection().size(), 8);
    // Selecting all widens the selection without moving the current frame.
    EXPECT_EQ(sequence().selected(), 4);
    EXPECT_EQ(undoStack().count(), 0) << "selecting is no edit";
    // The buttons act on the selection too, as one step.
    click(1);
    click(3, Qt::ShiftModifier);
    t->ButtonDelete->click();
    EXPECT_EQ(order(), "04567");
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(t->UndoAction->text(), "&Undo Delete 3 frames");
    t->UndoAction->trigger();
    EXPECT_EQ(order(), "01234567");
    EXPECT_EQ(t->RedoAction->text(), "&Redo Delete 3 frames");
    // With no step left to undo, the text falls back to the bare word, with no step name left
    // over.
    EXPECT_EQ(t->UndoAction->text(), "&Undo");
}

// The strip's selected slots stand out, and a lit LED of the current frame is drawn in a
// colour far from the selection's.
TEST_F(TimelineSequencerTest, LitLedsStayReadableOnTheSelection)
{
    EditCube.fill(0);
    // Only frame 1 has a lit LED to sample; frame 0 is dark and stays unselected.
    setSequence(Sequence({Frame{CubeBuffer{}, 100}, Frame{patternFor(0), 100}}));
    click(1);
    const QImage image = t->FrameStrip1->viewport()->grab().toImage();
    const QRect slot = t->FrameStrip1->slotRect(1);
    const auto at = StripGeometry::cellOrigin(0, 0, 0); // LED 0, lit in patternFor(0)
    // One pixel in from the cell's origin, so that the sample comes from the cell's inside and not
    // from its border.
    const QColor lit = image.pixelColor(slot.x() + at.x + 1, slot.y() + at.y + 1);
    const QColor highlight = t->FrameStrip1->palette().color(QPalette::Highlight);
    // Near the slot's left edge at half height, where the background shows.
    const QColor around = image.pixelColor(slot.x() + 2, slot.y() + slot.height() / 2);
    EXPECT_EQ(around, highlight) << "the selected slot is filled with the highlight";
    // Sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    EXPECT_GT(distance(lit, highlight), 250);
    // Lightness is checked as well, because two colours can differ widely in hue and still be hard
    // to tell apart by brightness.
    EXPECT_GT(std::abs(lit.lightness() - highlight.lightness()), 60);
}

TEST_F(TimelineSequencerTest, ClipboardCarriesFramesToAnotherAnimationAsOneStepEach)
{
    click(1);
    click(3, Qt::ShiftModifier);
    t->CopyAction->trigger();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(FrameClipboard::MimeType));
    ASSERT_TRUE(mime->hasText());

    // Another animation, as "Open ..." puts one in place.
    setSequence(Sequence({Frame{patternFor(8), 300}, Frame{patternFor(9), 300}}));
    // Empties the history, so that the count of 2 below stands for the two pastes alone.
    undoStack().clear();
    click(0);
    t->PasteAction->trigger();
    // Paste puts the frames after the current one: 8, then 1 2 3, then 9. The pasted frames become
    // the selection.
    EXPECT_EQ(order(), "81239");
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t->UndoAction->text(), "&Undo Paste 3 frames");
    // Index 4 is now the frame with pattern 9, so pasting before it gives 8123 + 123 + 9.
    click(4);
    t->PasteBeforeAction->trigger();
    EXPECT_EQ(order(), "81231239");
    EXPECT_EQ(undoStack().count(), 2);
    expectEditorShowsSelectedFrame();

    // Cut takes the selection away and onto the clipboard; the text form pastes as well.
    click(0);
    click(1, Qt::ShiftModifier);
    t->CutAction->trigger();
    EXPECT_EQ(order(), "231239");
    EXPECT_EQ(t->UndoAction->text(), "&Undo Cut 2 frames");
    const QString text = QGuiApplication::clipboard()->mimeData()->text();
    // Setting plain text replaces the whole clipboard content, the binary format included, so the
    // next paste can only read the text form.
    QGuiApplication::clipboard()->setText(text);
    click(5);
    t->PasteAction->trigger();
    // The cut frames, 8 and 1, land after the last frame in their old order.
    EXPECT_EQ(order(), "23123981");
    // Two pastes, one cut and one more paste, each a single step.
    EXPECT_EQ(undoStack().count(), 4);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(TimelineSequencerTest, ForeignOrDamagedClipboardIsRefusedWithNothingChanged)
{
    // The clipboard takes ownership in setMimeData, so this object must not be deleted here and
    // its entry can run only once.
    auto* damaged = new QMimeData;
    // The length is given explicitly; these seven bytes are all the data there is under the
    // frames' own format, and no text is offered beside them.
    damaged->setData(QString::fromLatin1(FrameClipboard::MimeType), QByteArray("LEDSEQ\x01", 7));
    const std::function<void()> fill[] = {
        [] { QGuiApplication::clipboard()->setText(QStringLiteral("hello, world")); },
        [] { QGuiApplication::clipboard()->setText(QStringLiteral("100 0101\n")); },
        [&] { QGuiApplication::clipboard()->setMimeData(damaged); },
        [] { QGuiApplication::clipboard()->clear(); },
    };
    const Sequence before = sequence();
    // Both paste actions run against each content, and each has to report once, hence two messages
    // per round. The ASSERT on the size also protects the access to messages[0].
    for (const auto& f : fill) {
        f();
        dialogs.clear();
        t->PasteAction->trigger();
        t->PasteBeforeAction->trigger();
        EXPECT_EQ(sequence().frames(), before.frames());
        EXPECT_EQ(undoStack().count(), 0);
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_TRUE(dialogs.messages[0].text.startsWith("The clipboard holds no frames to paste"))
            << dialogs.messages[0].text.toStdString();
    }
}

// Each key with the focus on the strip, and what it must have done.
TEST_F(TimelineSequencerTest, KeysDoTheFrameActionsAndLeaveTypingInTheDurationField)
{
    // Each check runs right after its key, from the same start: frames 0 to 7, frame 2 current,
    // patterns 6 and 2 on the clipboard.
    struct Case
    {
        const char* what;
        QKeyCombination key;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"Insert: new frame", Qt::Key_Insert, [&] { EXPECT_EQ(order(), "012?34567"); }},
        {"Ctrl+D: duplicate", Qt::CTRL | Qt::Key_D, [&] { EXPECT_EQ(order(), "012234567"); }},
        {"Delete", Qt::Key_Delete, [&] { EXPECT_EQ(order(), "0134567"); }},
        {"Ctrl+Left: move", Qt::CTRL | Qt::Key_Left, [&] { EXPECT_EQ(order(), "02134567"); }},
        {"Ctrl+Right: move", Qt::CTRL | Qt::Key_Right, [&] { EXPECT_EQ(order(), "01324567"); }},
        {"Home", Qt::Key_Home, [&] { EXPECT_EQ(sequence().selected(), 0); }},
        {"End", Qt::Key_End, [&] { EXPECT_EQ(sequence().selected(), 7); }},
        {"Ctrl+G: go to frame", Qt::CTRL | Qt::Key_G,
         [&] {
             // The dialog counts frames from 1: the answer 6 means index 5, and the maximum is the
             // frame count, 8.
             EXPECT_EQ(sequence().selected(), 5);
             ASSERT_EQ(dialogs.numberRequests.size(), 1u);
             EXPECT_EQ(dialogs.numberRequests[0].maximum, 8);
         }},
        {"Ctrl+A: all", Qt::CTRL | Qt::Key_A, [&] { EXPECT_EQ(t->selection().size(), 8); }},
        {"Space: play", Qt::Key_Space, [&] { EXPECT_TRUE(t->playing()); }},
        {"Ctrl+C: copy", Qt::CTRL | Qt::Key_C,
         [&] {
             // The clipboard was filled with text alone, so this format can only come from the
             // copy.
             EXPECT_TRUE(
                 QGuiApplication::clipboard()->mimeData()->hasFormat(FrameClipboard::MimeType));
         }},
        {"Ctrl+X: cut", Qt::CTRL | Qt::Key_X, [&] { EXPECT_EQ(order(), "0134567"); }},
        {"Ctrl+Shift+V: paste before", Qt::CTRL | Qt::SHIFT | Qt::Key_V,
         [&] { EXPECT_EQ(order(), "0162234567"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The Space case leaves the animation playing; stopping first keeps it from running into
        // the next case.
        t->ButtonStop->click();
        setSequence(sequenceOf(8, 100));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(
            FrameClipboard::toText({Frame{patternFor(6), 100}, Frame{patternFor(2), 100}})));
        dialogs.clear();
        // Set after dialogs.clear(), so that the answer is still there when Ctrl+G asks for a
        // number.
        dialogs.numbers = {6};
        activateStrip();
        click(2);
        QTest::keyClick(t->FrameStrip1, c.key.key(), c.key.keyboardModifiers());
        c.check();
    }
    t->ButtonStop->click();

    // In the duration field the same keys edit the text, not the animation.
    setSequence(sequenceOf(8, 100));
    click(2);
    undoStack().clear();
    t->SpinDuration->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->SpinDuration->hasFocus(); }, 2000));
    ASSERT_EQ(t->SpinDuration->text(), "100");
    // Home and Delete turn "100" into "00"; the cursor keys and Space leave the text alone.
    // Ctrl+A, Ctrl+C and Ctrl+X then put "00" on the clipboard and empty the field, and the two
    // pastes fill it with "0000".
    for (QKeyCombination key :
         {QKeyCombination(Qt::Key_Home), QKeyCombination(Qt::Key_Delete),
          QKeyCombination(Qt::Key_End), Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::Key_Right,
          QKeyCombination(Qt::Key_Space), Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_C,
          Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_V})
        QTest::keyClick(t->SpinDuration, key.key(), key.keyboardModifiers());
    EXPECT_EQ(order(), "01234567");
    EXPECT_EQ(sequence().selected(), 2);
    EXPECT_EQ(t->selection().size(), 1);
    EXPECT_FALSE(t->playing());
    // "100", its first digit deleted, all copied, cut and pasted twice.
    EXPECT_EQ(t->SpinDuration->text(), "0000");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "00");

    // Space presses a focused button rather than playing.
    const int frames = sequence().count();
    t->ButtonNewFrame->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->ButtonNewFrame->hasFocus(); }, 2000));
    QTest::keyClick(t->ButtonNewFrame, Qt::Key_Space);
    EXPECT_EQ(sequence().count(), frames + 1);
    EXPECT_FALSE(t->playing());
}

TEST_F(TimelineSequencerTest, DragMovesTheSelectionAndCtrlDragCopiesIt)
{
    QWidget* viewport = t->FrameStrip1->viewport();
    // Gap n is the boundary left of frame n. The release point lies two pixels right of it, which
    // is nearest to that gap and to no other.
    const auto drag = [&](int from, int gap, Qt::KeyboardModifiers mods) {
        const QPoint start = t->FrameStrip1->slotRect(from).center();
        QTest::mousePress(viewport, Qt::LeftButton, mods, start);
        // The press may have brought its frame into view.
        const QPoint end(t->FrameStrip1->slotRect(gap).left() + 2, start.y());
        // Twelve pixels is more than Qt's default drag threshold of 10, so this first move makes
        // it a drag rather than a click; the second carries it to the gap.
        QTest::mouseMove(viewport, start + QPoint(12, 0));
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, mods, end);
    };
    click(1);
    click(2, Qt::ShiftModifier);
    // The press falls on a frame of the selection and must not reduce the selection to it, or only
    // one frame would move. Gap 6 is counted in the old order: 1 and 2 land between 5 and 6.
    drag(2, 6, {});
    EXPECT_EQ(order(), "03451267");
    EXPECT_EQ(selected(), (std::vector<int>{4, 5}));
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(t->UndoAction->text(), "&Undo Move 2 frames");

    // Index 4 now holds pattern 1, one of the two selected frames. With Ctrl the originals stay
    // and copies of both go to the front.
    drag(4, 0, Qt::ControlModifier);
    EXPECT_EQ(order(), "1203451267");
    EXPECT_EQ(selected(), (std::vector<int>{0, 1}));
    EXPECT_EQ(undoStack().count(), 2);
    undoStack().undo();
    undoStack().undo();
    EXPECT_EQ(order(), "01234567");

    // A single unselected frame drags as well; a drop where it stands changes nothing.
    drag(7, 0, {});
    EXPECT_EQ(order(), "70123456");
    drag(0, 1, {});
    // Pushing the drag of frame 7 discarded the two undone steps, so it is the only one left; the
    // drop in the gap beside the frame itself added none.
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(TimelineSequencerTest, WheelScrollsAndCtrlWheelOrTheViewMenuZooms)
{
    setSequence(sequenceOf(60, 100));
    click(0);
    QScrollBar* bar = t->FrameStrip1->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    wheel({0, -120}, {});
    // One notch towards the user scrolls by exactly one slot.
    EXPECT_EQ(bar->value(), StripGeometry::slotWidth(1));
    wheel({0, 120}, {});
    EXPECT_EQ(bar->value(), 0);

    const int height = t->FrameStrip1->height();
    wheel({0, 120}, Qt::ControlModifier);
    EXPECT_EQ(t->FrameStrip1->zoom(), 2);
    EXPECT_EQ(t->FrameStrip1->height(), height) << "zoom changes the slots, not the strip";
    // More steps than remain from zoom 2, to show that the zoom stops at its maximum.
    for (int i = 0; i < 5; ++i)
        t->ZoomInAction->trigger();
    EXPECT_EQ(t->FrameStrip1->zoom(), StripGeometry::MaxZoom);
    EXPECT_FALSE(t->ZoomInAction->isEnabled());
    // Choosing a frame far on keeps it in view at this size.
    t->LastFrameAction->trigger();
    EXPECT_TRUE(
        t->FrameStrip1->viewport()->rect().contains(t->FrameStrip1->slotRect(59).topLeft()));
    wheel({0, -120}, Qt::ControlModifier);
    EXPECT_EQ(t->FrameStrip1->zoom(), 3);
    // Zooming keeps the middle of the view in place, so it is enough that part of the last slot is
    // still showing.
    EXPECT_TRUE(t->FrameStrip1->viewport()->rect().intersects(t->FrameStrip1->slotRect(59)));
    t->ZoomOutAction->trigger();
    t->ZoomOutAction->trigger();
    EXPECT_EQ(t->FrameStrip1->zoom(), 1);
    // 60 frames do not fit the view at zoom 1: the overview is one step further out.
    EXPECT_TRUE(t->ZoomOutAction->isEnabled());
    EXPECT_EQ(t->FrameStrip1->height(), height);
    const QPoint onFrame = t->FrameStrip1->slotRect(59).center();
    // slotRect and frameAt have to stay inverse to each other after all the scrolling and zooming.
    EXPECT_EQ(t->FrameStrip1->frameAt(onFrame), 59);
}

TEST_F(TimelineSequencerTest, TransformsActOnTheSelectionOrOnTheEditorsPattern)
{
    click(2);
    // Frame 3 between the two stays unselected, which shows that the actions follow the selection
    // and not the range it spans.
    click(4, Qt::ControlModifier);
    t->WrapAroundAction->setChecked(true);
    // TransformActions is indexed by the operation's enum value, so the two must keep the same
    // order.
    const auto index = [](CubeOperation op) { return static_cast<int>(op); };
    t->TransformActions[index(CubeOperation::ShiftLeft)]->trigger();
    for (int i = 0; i < 8; ++i) {
        // The comparison works both ways: selected frames must equal the shifted pattern, and the
        // others must differ from it. A pattern the shift left unchanged would fail here rather
        // than pass unnoticed.
        const bool changed = i == 2 || i == 4;
        EXPECT_EQ(sequence().frame(i).cube ==
                      CubeBuffer(transformed(patternFor(i), CubeOperation::ShiftLeft, true)),
                  changed)
            << i;
        if (!changed) {
            EXPECT_EQ(sequence().frame(i).cube, patternFor(i)) << i;
        }
    }
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4})) << "the selection stays for the next one";
    t->TransformActions[index(CubeOperation::Invert)]->trigger();
    EXPECT_EQ(t->UndoAction->text(), "&Undo Invert 2 frames");
    expectEditorShowsSelectedFrame();
    t->ReverseAction->trigger();
    EXPECT_EQ(t->UndoAction->text(), "&Undo Reverse 2 frames");
    // Only one answer is queued; the second request finds none, which counts as Cancel and adds no
    // step.
    dialogs.numbers = {250};
    t->SetDurationAction->trigger();
    EXPECT_EQ(sequence().frame(2).durationMs, 250);
    EXPECT_EQ(sequence().frame(4).durationMs, 250);
    EXPECT_EQ(sequence().frame(3).durationMs, 100);
    // Shift, invert, reverse and duration: one step each, however many frames they touched.
    EXPECT_EQ(undoStack().count(), 4);
    t->SetDurationAction->trigger(); // answered with Cancel
    EXPECT_EQ(undoStack().count(), 4);

    // Not shown, the menu works on the editor's pattern, one editor step each.
    t->close();
    undoStack().clear();
    const CubeBuffer before = EditCube;
    t->TransformActions[index(CubeOperation::RotateVertical)]->trigger();
    EXPECT_EQ(EditCube, transformed(before, CubeOperation::RotateVertical));
    EXPECT_EQ(undoStack().count(), 1);
    w->UndoAction->trigger();
    EXPECT_EQ(EditCube, before);
}

TEST_F(TimelineSequencerTest, UndoHistoryStepsWhereItIsClickedAndTheStripMenuHoldsTheEdits)
{
    click(1);
    t->ButtonDelete->click();
    t->ButtonNewFrame->click();
    t->ReverseAction->trigger(); // one frame: nothing to reverse, no step
    ASSERT_EQ(undoStack().count(), 2);
    t->UndoHistoryAction->trigger();
    ASSERT_NE(t->UndoView, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t->UndoHistoryWindow));
    // Row 0 of the undo view stands for the state before any step, so row n matches stack index n.
    const QModelIndex start = t->UndoView->model()->index(0, 0);
    EXPECT_EQ(start.data().toString(), "Start");
    QTest::mouseClick(t->UndoView->viewport(), Qt::LeftButton, {},
                      t->UndoView->visualRect(start).center());
    EXPECT_EQ(undoStack().index(), 0);
    EXPECT_EQ(order(), "01234567");
    const QModelIndex deleted = t->UndoView->model()->index(1, 0);
    QTest::mouseClick(t->UndoView->viewport(), Qt::LeftButton, {},
                      t->UndoView->visualRect(deleted).center());
    EXPECT_EQ(undoStack().index(), 1);
    // Row 1 is the state after the deletion but before the new frame, reached by redoing one step
    // from the start.
    EXPECT_EQ(order(), "0234567");

    // A right-click on a frame outside the selection selects it and opens the Edit actions.
    click(2);
    const QPoint at = t->FrameStrip1->slotRect(4).center();
    // The event carries both the viewport position, which picks the frame, and its global
    // counterpart, for placing the menu.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at,
                           t->FrameStrip1->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(t->FrameStrip1->viewport(), &menu);
    EXPECT_EQ(sequence().selected(), 4);
    // sendEvent has returned with the menu still open, so the menu has to be shown without
    // blocking; a modal one would hang the test here.
    EXPECT_TRUE(t->StripMenu->isVisible());
    // The same QAction objects in the same order, so texts, shortcuts and enabled states cannot
    // differ between the two menus.
    EXPECT_EQ(t->StripMenu->actions(), t->MenuEdit->actions());
    t->StripMenu->close();
}

TEST_F(TimelineSequencerTest, LoopItemAndLoopBoxStayInStep)
{
    // Each control is changed in turn and the other one read, so the link is checked in both
    // directions, the last time by a real click on the box.
    t->LoopAction->setChecked(true);
    EXPECT_TRUE(t->CheckBoxLoop->isChecked());
    t->CheckBoxLoop->setChecked(false);
    EXPECT_FALSE(t->LoopAction->isChecked());
    t->CheckBoxLoop->click();
    EXPECT_TRUE(t->LoopAction->isChecked());
    // Every item shows its key in the menu.
    for (QAction* a :
         {t->NewFrameAction, t->DuplicateAction, t->DeleteAction, t->MoveLeftAction,
          t->MoveRightAction, t->PlayStopAction, t->FirstFrameAction, t->LastFrameAction,
          t->GoToFrameAction, t->SelectAllAction, t->PasteBeforeAction})
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
    t->PlayFromStartAction->trigger();
    EXPECT_TRUE(t->playing());
    EXPECT_EQ(sequence().selected(), 0);
    // The same action that starts playback stops it while the animation is playing.
    t->PlayStopAction->trigger();
    EXPECT_FALSE(t->playing());
}

} // namespace
