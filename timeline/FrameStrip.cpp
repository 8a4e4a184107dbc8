#include "FrameStrip.h"

#include "Sequence.h"
#include "StripGeometry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <climits>

using namespace StripGeometry;

namespace {

// The editor grid's colours, lit LEDs in the 3D view's light blue so that they stand out
// on a cell of three pixels.
constexpr QColor ThumbBackground(0, 0, 0);
constexpr QColor DarkCell(90, 90, 90);
constexpr QColor LitCell(80, 170, 255);

} // namespace

FrameStrip::FrameStrip(const Sequence& sequence, QWidget* parent)
    : QAbstractScrollArea(parent), m_sequence(sequence)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(SlotWidth / 4);
    const int frame = 2 * frameWidth();
    setFixedHeight(SlotHeight + horizontalScrollBar()->sizeHint().height() + frame);
    updateAxis();
    updateScrollRange();
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FrameStrip::laidOut);
}

QSize FrameStrip::sizeHint() const
{
    return {3 * SlotWidth, height()};
}

void FrameStrip::refresh()
{
    updateAxis();
    updateScrollRange();
    bringIntoView(m_sequence.selected());
    viewport()->update();
    emit laidOut();
}

void FrameStrip::setTimeScale(double pxPerSecond)
{
    m_pxPerSecond = pxPerSecond > 0 ? pxPerSecond : 0;
    refresh();
}

int FrameStrip::scrollX() const
{
    return horizontalScrollBar()->value();
}

void FrameStrip::updateAxis()
{
    std::vector<std::uint16_t> durations;
    durations.reserve(m_sequence.frames().size());
    for (const Frame& f : m_sequence.frames())
        durations.push_back(f.durationMs);
    m_axis = m_pxPerSecond > 0 ? TimeAxis::timeScaled(durations, m_pxPerSecond)
                               : TimeAxis::fixedSlots(durations, SlotWidth);
}

void FrameStrip::updateScrollRange()
{
    // The strip's full width can pass what an int holds in pixels only far beyond the
    // frame limit; 100000 slots stay well inside it.
    int full = m_sequence.count() * SlotWidth;
    // On a time scale a long song at a close zoom can pass what a scroll bar counts; the
    // strip then ends where it can be scrolled to.
    if (m_pxPerSecond > 0)
        full = static_cast<int>(std::min<std::int64_t>(m_axis.totalPx(), INT_MAX / 2));
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(0, full - viewport()->width()));
}

void FrameStrip::bringIntoView(int frame)
{
    QScrollBar* bar = horizontalScrollBar();
    if (m_pxPerSecond > 0) {
        const QRect slot = slotRect(frame).translated(bar->value(), 0);
        if (slot.left() < bar->value())
            bar->setValue(slot.left());
        else if (slot.right() >= bar->value() + viewport()->width())
            bar->setValue(std::min(slot.left(), slot.right() + 1 - viewport()->width()));
        return;
    }
    const int left = frame * SlotWidth;
    if (left < bar->value())
        bar->setValue(left);
    else if (left + SlotWidth > bar->value() + viewport()->width())
        bar->setValue(left + SlotWidth - viewport()->width());
}

int FrameStrip::frameAt(QPoint viewportPoint) const
{
    if (viewportPoint.y() < 0 || viewportPoint.y() >= SlotHeight)
        return -1;
    if (m_pxPerSecond > 0)
        return m_axis.frameAtX(viewportPoint.x() + horizontalScrollBar()->value());
    return StripGeometry::frameAt(viewportPoint.x() + horizontalScrollBar()->value(),
                                  m_sequence.count());
}

QRect FrameStrip::slotRect(int frame) const
{
    if (m_pxPerSecond > 0) {
        const std::int64_t left = m_axis.leftPx(frame) - horizontalScrollBar()->value();
        const auto clamp = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN / 2, INT_MAX / 2));
        };
        return {clamp(left), 0, clamp(m_axis.widthPx(frame)), SlotHeight};
    }
    return {frame * SlotWidth - horizontalScrollBar()->value(), 0, SlotWidth, SlotHeight};
}

void FrameStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const int scroll = horizontalScrollBar()->value();
    if (m_pxPerSecond > 0) {
        const int first = m_axis.frameAtX(scroll);
        const int end = m_axis.frameAtX(scroll + viewport()->width());
        const int last = end < 0 ? m_sequence.count() - 1 : end;
        for (int frame = std::max(first, 0); first >= 0 && frame <= last; ++frame) {
            const QRect slot = slotRect(frame);
            if (slot.width() <= 0)
                continue;
            // A slot narrower than its thumbnail shows what fits of it, and its left edge.
            painter.save();
            painter.setClipRect(slot);
            if (slot.width() >= SlotWidth)
                drawSlot(painter, frame, slot);
            else
                drawNarrowSlot(painter, frame, slot);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(slot.topLeft(), slot.bottomLeft());
            painter.restore();
        }
        return;
    }
    const int first = scroll / SlotWidth;
    const int last = std::min(m_sequence.count() - 1, (scroll + viewport()->width()) / SlotWidth);
    for (int frame = first; frame <= last; ++frame)
        drawSlot(painter, frame, slotRect(frame));
}

void FrameStrip::drawSlot(QPainter& painter, int frame, const QRect& slot) const
{
    const Frame& f = m_sequence.frame(frame);
    const bool selected = frame == m_sequence.selected();
    if (selected)
        painter.fillRect(slot.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
    for (int layer = 0; layer < CubeEdge; ++layer) {
        const Point origin = cellOrigin(layer, 0, 0);
        painter.fillRect(slot.x() + origin.x, slot.y() + origin.y, LayerPx, LayerPx,
                         ThumbBackground);
        for (int row = 0; row < CubeEdge; ++row)
            for (int column = 0; column < CubeEdge; ++column) {
                const Point at = cellOrigin(layer, row, column);
                const bool lit = f.cube[static_cast<std::size_t>(CubeIndex(layer, row, column))];
                painter.fillRect(slot.x() + at.x, slot.y() + at.y, CellPx - 1, CellPx - 1,
                                 lit ? LitCell : DarkCell);
            }
    }
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect caption(slot.x() + PadPx, slot.y() + PadPx + ThumbHeight, ThumbWidth, CaptionPx);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QString::number(frame + 1));
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1 ms").arg(f.durationMs));
}

void FrameStrip::drawNarrowSlot(QPainter& painter, int frame, const QRect& slot) const
{
    // Only the layers that begin inside the slot: on a close time scale a strip shows
    // dozens of short frames at once, and every hidden cell would still cost a fill.
    const Frame& f = m_sequence.frame(frame);
    if (frame == m_sequence.selected())
        painter.fillRect(slot.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
    for (int layer = 0; layer < CubeEdge; ++layer) {
        const Point origin = cellOrigin(layer, 0, 0);
        if (origin.x >= slot.width())
            break;
        painter.fillRect(slot.x() + origin.x, slot.y() + origin.y, LayerPx, LayerPx,
                         ThumbBackground);
        for (int row = 0; row < CubeEdge; ++row)
            for (int column = 0; column < CubeEdge; ++column) {
                const Point at = cellOrigin(layer, row, column);
                if (at.x >= slot.width())
                    break;
                const bool lit = f.cube[static_cast<std::size_t>(CubeIndex(layer, row, column))];
                painter.fillRect(slot.x() + at.x, slot.y() + at.y, CellPx - 1, CellPx - 1,
                                 lit ? LitCell : DarkCell);
            }
    }
}

void FrameStrip::mousePressEvent(QMouseEvent* event)
{
    const int frame = frameAt(event->position().toPoint());
    if (frame >= 0)
        emit frameChosen(frame);
}

void FrameStrip::keyPressEvent(QKeyEvent* event)
{
    const int selected = m_sequence.selected();
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = selected - 1;
        break;
    case Qt::Key_Right:
        target = selected + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = m_sequence.count() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (target >= 0 && target < m_sequence.count() && target != selected)
        emit frameChosen(target);
}

void FrameStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}
