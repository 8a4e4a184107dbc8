// The strip's zoom through the window: the window's size stays whatever the zoom, the whole
// animation fits the view, the ruler above it, and a drag near an edge scrolls the strip.
#include "TimelineFixture.h"

#include "StripGeometry.h"
#include "StripRuler.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

class TimelineOverviewTest : public TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        openTimeline();
    }
    // Lets the layouts settle, as the event loop does between two user actions.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    FrameStrip* strip() const { return t->FrameStrip1; }
    QWidget* viewport() const { return t->FrameStrip1->viewport(); }
    int scroll() const { return t->FrameStrip1->horizontalScrollBar()->value(); }
    void focusStrip()
    {
        t->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(t));
        strip()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip()->hasFocus(); }, 2000));
    }
};

TEST_F(TimelineOverviewTest, ZoomingNeverChangesTheWindowsSize)
{
    setSequence(sequenceOf(60, 100));
    settle();
    const QSize before = t->size();
    const QSize stripBefore = strip()->size();
    // At zoom 1 the thumbnails fit the strip as it is.
    EXPECT_EQ(strip()->verticalScrollBar()->maximum(), 0);
    const std::function<void()> steps[] = {
        [&] { t->ZoomInAction->trigger(); },  [&] { t->ZoomInAction->trigger(); },
        [&] { t->ZoomInAction->trigger(); },  [&] { t->ZoomOutAction->trigger(); },
        [&] { t->ZoomOutAction->trigger(); }, [&] { t->ZoomOutAction->trigger(); },
        [&] { t->ZoomOutAction->trigger(); }, [&] { t->ZoomToFitAction->trigger(); },
        [&] { t->ZoomInAction->trigger(); },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i]();
        settle();
        EXPECT_EQ(t->size(), before) << "step " << i << ", zoom " << strip()->scale();
        EXPECT_EQ(strip()->size(), stripBefore) << "step " << i;
        if (i == 2) {
            ASSERT_EQ(strip()->zoom(), 4);
            // Thumbnails taller than the strip scroll up and down, and clicks still find
            // their frames.
            QScrollBar* vertical = strip()->verticalScrollBar();
            EXPECT_GT(vertical->maximum(), 0);
            vertical->setValue(vertical->maximum());
            const QRect slot = strip()->slotRect(sequence().selected());
            EXPECT_LT(slot.top(), 0);
            EXPECT_EQ(strip()->frameAt(QPoint(slot.center().x(), viewport()->height() - 2)),
                      sequence().selected());
        }
    }
}

TEST_F(TimelineOverviewTest, ZoomToFitShowsEveryFrameFromTheFirstToTheLast)
{
    for (const int count : {30, 100'000}) {
        SCOPED_TRACE(count);
        setSequence(sequenceOf(count, 100));
        t->ZoomToFitAction->trigger();
        settle();
        const QRect view = viewport()->rect();
        EXPECT_EQ(strip()->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(scroll(), 0);
        EXPECT_LT(strip()->scale(), 1);
        EXPECT_TRUE(view.contains(strip()->slotRect(0).topLeft()));
        EXPECT_TRUE(view.contains(strip()->slotRect(count - 1).topLeft()));
        EXPECT_EQ(strip()->slotRect(count - 1).right(), view.right()) << "the strip fills the view";
        const int y = strip()->slotRect(0).center().y();
        EXPECT_EQ(strip()->frameAt(QPoint(0, y)), 0);
        EXPECT_FALSE(t->ZoomOutAction->isEnabled()) << "nothing more to show";
        EXPECT_TRUE(t->ZoomInAction->isEnabled());

        // Drawn to the strip's last pixel: a bar (these frames all have lit LEDs) stands
        // where the first and the last frame are.
        const QImage image = viewport()->grab().toImage();
        const int barBottom =
            strip()->slotRect(0).top() + StripGeometry::PadPx + StripGeometry::ThumbHeight - 1;
        const QColor base = strip()->palette().color(QPalette::Base);
        const QRect last = strip()->slotRect(count - 1);
        const int lastX = last.left();
        EXPECT_NE(image.pixelColor((last.left() + last.right()) / 2, barBottom), base);
        EXPECT_NE(image.pixelColor(4, barBottom), base);

        // A click on the last pixel column chooses a frame of the strip's last pixel.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(lastX, y));
        EXPECT_GE(sequence().selected(), count - 1 - count / view.width() - 1);
        // A narrower window fits the whole again.
        t->resize(t->width() - 100, t->height());
        settle();
        EXPECT_EQ(strip()->horizontalScrollBar()->maximum(), 0);
        EXPECT_TRUE(viewport()->rect().contains(strip()->slotRect(count - 1).topLeft()));
        t->resize(t->width() + 100, t->height());
        settle();
        // Zooming in from the fit goes back to the thumbnails in doubling steps.
        const int expectedSteps = static_cast<int>(std::ceil(std::log2(1 / strip()->scale())));
        int steps = 0;
        while (strip()->scale() < 1 && steps < 40) {
            t->ZoomInAction->trigger();
            ++steps;
        }
        EXPECT_EQ(strip()->zoom(), 1);
        EXPECT_EQ(steps, expectedSteps);
        // Whatever is chosen stays in view through the steps.
        EXPECT_TRUE(viewport()->rect().intersects(strip()->slotRect(sequence().selected())));
    }
}

TEST_F(TimelineOverviewTest, CtrlEqualsZoomsInAsCtrlPlusAndCtrl0Fits)
{
    setSequence(sequenceOf(200, 100));
    focusStrip();
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double scale; // after the key
    } keys[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 2},    {Qt::Key_Equal, Qt::ControlModifier, 3},
        {Qt::Key_Minus, Qt::ControlModifier, 2},   {Qt::Key_Minus, Qt::ControlModifier, 1},
        {Qt::Key_Minus, Qt::ControlModifier, 0.5}, {Qt::Key_Equal, Qt::ControlModifier, 1},
    };
    for (const auto& k : keys) {
        QTest::keyClick(QApplication::focusWidget(), k.key, k.mods);
        EXPECT_DOUBLE_EQ(strip()->scale(), k.scale)
            << QKeySequence(k.key | k.mods).toString().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(strip()->scale(), strip()->fitScale());
    EXPECT_LT(strip()->scale(), 0.1);
    EXPECT_EQ(strip()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(t->ZoomToFitAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
}

TEST_F(TimelineOverviewTest, TheRulerWritesSecondsOrTheSongsBars)
{
    setSequence(sequenceOf(20, 100));
    settle();
    StripRuler* ruler = strip()->ruler();
    ASSERT_TRUE(ruler->isVisible());
    EXPECT_EQ(ruler->geometry().bottom() < viewport()->geometry().top(), true);
    ruler->grab();
    // 225 px per 100 ms frame: a label each 50 ms, from the strip's start.
    ASSERT_GE(ruler->labels().size(), 3);
    EXPECT_EQ(ruler->labels().mid(0, 3), (QStringList{"0 s", "0.05 s", "0.1 s"}));
    // Fitted, the 2 s animation shows whole seconds... in a view of about 900 px.
    t->ZoomToFitAction->trigger();
    ruler->grab();
    EXPECT_TRUE(ruler->labels().contains(QStringLiteral("1 s")))
        << ruler->labels().join(u' ').toStdString();
    // A beat each 250 ms from 0: bars of a second, numbered from 1.
    std::vector<double> beats;
    for (int i = 0; i < 8; ++i)
        beats.push_back(250.0 * i);
    strip()->setBeats(beats);
    ruler->grab();
    EXPECT_EQ(ruler->labels(), (QStringList{"1", "2"}));
    strip()->setBeats({});
    ruler->grab();
    EXPECT_TRUE(ruler->labels().contains(QStringLiteral("1 s")));
}

TEST_F(TimelineOverviewTest, ADragNearAnEdgeScrollsTheStripStepByStep)
{
    setSequence(sequenceOf(60, 100));
    undoStack().clear();
    const QPoint start = strip()->slotRect(1).center();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, start);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport(), start + QPoint(12, 0));
    ASSERT_TRUE(strip()->dragging());
    QTimer* timer = strip()->autoScrollTimer();
    EXPECT_FALSE(timer->isActive()) << "away from the edges nothing scrolls";
    const int right = viewport()->width() - 2;
    QTest::mouseMove(viewport(), QPoint(right, start.y()));
    EXPECT_TRUE(timer->isActive());
    const int before = scroll();
    for (int i = 0; i < 5; ++i)
        strip()->autoScrollStep();
    const int after = scroll();
    EXPECT_GT(after, before);
    // The deeper into the edge zone, the faster.
    QTest::mouseMove(viewport(), QPoint(right - 20, start.y()));
    for (int i = 0; i < 5; ++i)
        strip()->autoScrollStep();
    EXPECT_GT(scroll(), after);
    EXPECT_LT(scroll() - after, after - before);
    // Back in the middle: the scrolling stops.
    QTest::mouseMove(viewport(), viewport()->rect().center());
    EXPECT_FALSE(timer->isActive());
    // The drop goes where the mouse points on the scrolled strip: far from frame 1.
    const QPoint drop(right, start.y());
    QTest::mouseMove(viewport(), drop);
    const int gap = strip()->frameAt(drop);
    ASSERT_GT(gap, 3);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, drop);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_NE(sequence().frame(1).cube, patternFor(1)) << "frame 1 was moved away";
    EXPECT_EQ(sequence().frame(0).cube, patternFor(0));

    // The left edge scrolls back; Escape ends the drag and the scrolling with it.
    const QPoint again = strip()->slotRect(sequence().selected()).center();
    QTest::mousePress(viewport(), Qt::LeftButton, {}, again);
    QTest::mouseMove(viewport(), again + QPoint(-12, 0));
    QTest::mouseMove(viewport(), QPoint(1, again.y()));
    ASSERT_TRUE(timer->isActive());
    const int atLeft = scroll();
    strip()->autoScrollStep();
    EXPECT_LT(scroll(), atLeft);
    EXPECT_TRUE(strip()->cancelDrag());
    EXPECT_FALSE(timer->isActive());
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(1, again.y()));
    EXPECT_EQ(undoStack().count(), 1);
}

} // namespace
