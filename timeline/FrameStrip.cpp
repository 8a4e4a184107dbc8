#include "FrameStrip.h"

#include "Sequence.h"
#include "StripGeometry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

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
    updateScrollRange();
}

QSize FrameStrip::sizeHint() const
{
    return {3 * SlotWidth, height()};
}

void FrameStrip::refresh()
{
    updateScrollRange();
    bringIntoView(m_sequence.selected());
    viewport()->update();
}

void FrameStrip::updateScrollRange()
{
    // The strip's full width can pass what an int holds in pixels only far beyond the
    // frame limit; 100000 slots stay well inside it.
    const int full = m_sequence.count() * SlotWidth;
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(0, full - viewport()->width()));
}

void FrameStrip::bringIntoView(int frame)
{
    QScrollBar* bar = horizontalScrollBar();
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
    return StripGeometry::frameAt(viewportPoint.x() + horizontalScrollBar()->value(),
                                  m_sequence.count());
}

QRect FrameStrip::slotRect(int frame) const
{
    return {frame * SlotWidth - horizontalScrollBar()->value(), 0, SlotWidth, SlotHeight};
}

void FrameStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const int scroll = horizontalScrollBar()->value();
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
