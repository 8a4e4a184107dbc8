#include "FrameStrip.h"

#include "FrameSelection.h"
#include "Sequence.h"
#include "StripGeometry.h"
#include "StripRuler.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <climits>

using namespace StripGeometry;

namespace {

// The editor grid's dark cells on black; lit LEDs pale yellow, far from the grey of dark
// cells and from a selected slot's blue in both hue and brightness.
constexpr QColor ThumbBackground(0, 0, 0);
constexpr QColor DarkCell(90, 90, 90);
constexpr QColor LitCell(255, 236, 140);
// The current frame is framed as well as filled, so that it is found in a long selection.
constexpr int CurrentFramePx = 2;
constexpr int DropMarkPx = 3;
// A drag this near an edge of the view scrolls the strip, faster the nearer it is.
constexpr int AutoScrollEdgePx = 32;
constexpr int AutoScrollMinStepPx = 4;
constexpr int AutoScrollIntervalMs = 30;

} // namespace

FrameStrip::FrameStrip(const Sequence& sequence, const FrameSelection& selection, QWidget* parent)
    : QAbstractScrollArea(parent), m_sequence(sequence), m_selection(selection)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Thumbnails zoomed taller than the strip scroll up and down; the window keeps its size.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    m_ruler = new StripRuler(*this);
    setViewportMargins(0, StripRuler::RulerHeight, 0, 0);
    setMinimumHeight(StripRuler::RulerHeight + slotHeight(1) +
                     horizontalScrollBar()->sizeHint().height() + 2 * frameWidth());
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(AutoScrollIntervalMs);
    connect(m_autoScroll, &QTimer::timeout, this, &FrameStrip::autoScrollStep);
    installAccessibility();
    horizontalScrollBar()->setSingleStep(SlotWidth / 4);
    updateAxis();
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FrameStrip::laidOut);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_ruler,
            qOverload<>(&QWidget::update));
}

QSize FrameStrip::sizeHint() const
{
    return {3 * SlotWidth, minimumHeight()};
}

void FrameStrip::setZoom(int zoom)
{
    setScale(std::clamp(zoom, 1, MaxZoom));
}

void FrameStrip::setScale(double scale)
{
    const double fit = fitScale();
    scale = std::clamp(scale, fit, double(MaxZoom));
    if (scale >= 1)
        scale = std::floor(scale);
    m_fitted = scale == fit;
    const bool changed = scale != m_scale;
    QScrollBar* bar = horizontalScrollBar();
    const int middle = viewport()->width() / 2;
    // The time under the middle of the view stays there, on either layout.
    const double middleMs = m_axis.msAtX(bar->value() + middle);
    m_scale = scale;
    bar->setSingleStep(std::max(1, static_cast<int>(SlotWidth * std::min(scale, 1.0)) / 4));
    updateAxis();
    updateScrollRange();
    updateVerticalRange();
    bar->setValue(static_cast<int>(std::lround(m_axis.xAtMs(middleMs))) - middle);
    bringIntoView(m_sequence.selected());
    viewport()->update();
    m_ruler->update();
    if (changed)
        emit zoomChanged(zoom());
    emit laidOut();
}

double FrameStrip::fitScale() const
{
    const int view = viewport()->width();
    if (m_pxPerSecond > 0)
        return StripOverview::fitScale(
            static_cast<double>(m_sequence.totalMs()) / 1000.0 * m_pxPerSecond, view);
    return StripOverview::fitScale(static_cast<double>(m_sequence.count()) * SlotWidth, view);
}

void FrameStrip::zoomIn()
{
    setScale(StripOverview::zoomedIn(m_scale, MaxZoom));
}

void FrameStrip::zoomOut()
{
    setScale(StripOverview::zoomedOut(m_scale, fitScale()));
}

void FrameStrip::zoomToFit()
{
    setScale(fitScale());
}

void FrameStrip::setBeats(std::vector<double> beatsMs)
{
    m_beatsMs = std::move(beatsMs);
    m_ruler->update();
}

int FrameStrip::topY() const
{
    return -verticalScrollBar()->value();
}

void FrameStrip::updateVerticalRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, slotHeight(thumbZoom()) - viewport()->height()));
}

void FrameStrip::refresh()
{
    m_summaryDirty = true;
    // A fitted overview keeps the whole animation in view as frames come and go.
    if (m_fitted && m_scale < 1 && m_scale != fitScale()) {
        setScale(fitScale());
        accessibleRefresh();
        return;
    }
    updateAxis();
    updateScrollRange();
    bringIntoView(m_sequence.selected());
    viewport()->update();
    emit laidOut();
    accessibleRefresh();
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
    // Zooming a time scale gives each second more pixels, as it gives a slot more.
    if (m_pxPerSecond > 0)
        m_axis = TimeAxis::timeScaled(durations, m_pxPerSecond * m_scale);
    else if (m_scale < 1)
        m_axis = TimeAxis::evenSlots(durations, SlotWidth * m_scale);
    else
        m_axis = TimeAxis::fixedSlots(durations, slotWidth(zoom()));
    m_ruler->update();
}

void FrameStrip::updateScrollRange()
{
    // The strip's full width can pass what an int holds in pixels only far beyond the
    // frame limit; 100000 slots at the largest zoom stay well inside it. On a time scale a
    // long song at a close zoom can pass what a scroll bar counts; the strip then ends where
    // it can be scrolled to.
    if (onAxis()) {
        const int full = static_cast<int>(std::min<std::int64_t>(m_axis.totalPx(), INT_MAX / 2));
        QScrollBar* bar = horizontalScrollBar();
        bar->setPageStep(viewport()->width());
        bar->setRange(0, std::max(0, full - viewport()->width()));
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, maxScroll(m_sequence.count(), viewport()->width(), zoom()));
}

void FrameStrip::bringIntoView(int frame)
{
    QScrollBar* bar = horizontalScrollBar();
    if (onAxis()) {
        const QRect slot = slotRect(frame).translated(bar->value(), 0);
        if (slot.left() < bar->value())
            bar->setValue(slot.left());
        else if (slot.right() >= bar->value() + viewport()->width())
            bar->setValue(std::min(slot.left(), slot.right() + 1 - viewport()->width()));
        return;
    }
    bar->setValue(scrollToShow(frame, bar->value(), viewport()->width(), zoom()));
}

int FrameStrip::frameAt(QPoint viewportPoint) const
{
    const int y = viewportPoint.y() - topY();
    if (y < 0 || y >= slotHeight(thumbZoom()))
        return -1;
    const int x = viewportPoint.x() + horizontalScrollBar()->value();
    // In the overview a pixel holds many frames: the first of them, so the first pixel
    // is the first frame.
    if (m_scale < 1) {
        const TimeAxis::Span span = m_axis.framesIn(x, x + 1);
        return span.last < span.first ? -1 : span.first;
    }
    if (m_pxPerSecond > 0)
        return m_axis.frameAtX(x);
    return StripGeometry::frameAt(x, m_sequence.count(), zoom());
}

int FrameStrip::gapAt(QPoint viewportPoint) const
{
    if (onAxis()) {
        // The gap nearer the point: before the frame under it, or after it past its middle.
        const int x = viewportPoint.x() + horizontalScrollBar()->value();
        const int frame = m_axis.frameAtX(std::max(x, 0));
        if (frame < 0)
            return x < 0 ? 0 : m_sequence.count();
        return x * 2 >= m_axis.leftPx(frame) * 2 + m_axis.widthPx(frame) ? frame + 1 : frame;
    }
    return StripGeometry::gapAt(viewportPoint.x() + horizontalScrollBar()->value(),
                                m_sequence.count(), zoom());
}

int FrameStrip::gapX(int gap) const
{
    if (onAxis())
        return static_cast<int>(std::min<std::int64_t>(
            gap >= m_sequence.count() ? m_axis.totalPx() : m_axis.leftPx(gap), INT_MAX / 2));
    return gap * slotWidth(zoom());
}

QRect FrameStrip::slotRect(int frame) const
{
    const int h = slotHeight(thumbZoom());
    if (onAxis()) {
        const std::int64_t left = m_axis.leftPx(frame) - horizontalScrollBar()->value();
        const auto clamp = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN / 2, INT_MAX / 2));
        };
        return {clamp(left), topY(), clamp(m_axis.widthPx(frame)), h};
    }
    return {frame * slotWidth(zoom()) - horizontalScrollBar()->value(), topY(), slotWidth(zoom()),
            h};
}

void FrameStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const int scroll = horizontalScrollBar()->value();
    if (m_scale < 1) {
        paintOverview(painter);
    } else if (m_pxPerSecond > 0) {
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
            if (slot.width() >= slotWidth(zoom()))
                drawSlot(painter, frame, slot);
            else
                drawNarrowSlot(painter, frame, slot);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(slot.topLeft(), slot.bottomLeft());
            painter.restore();
        }
    } else {
        const Visible shown =
            visibleFrames(scroll, viewport()->width(), m_sequence.count(), zoom());
        for (int frame = shown.first; frame <= shown.last; ++frame)
            drawSlot(painter, frame, slotRect(frame));
    }
    if (m_dragging && m_dropGap >= 0) {
        const int x = gapX(m_dropGap) - horizontalScrollBar()->value();
        painter.fillRect(x - DropMarkPx / 2, topY(), DropMarkPx, slotHeight(thumbZoom()),
                         palette().color(QPalette::Text));
    }
}

void FrameStrip::drawSlot(QPainter& painter, int frame, const QRect& slot) const
{
    const Frame& f = m_sequence.frame(frame);
    const bool selected = m_selection.contains(frame);
    const bool current = frame == m_sequence.selected();
    if (selected)
        painter.fillRect(slot.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
    if (current) {
        painter.setPen(QPen(palette().color(QPalette::Text), CurrentFramePx));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(slot.adjusted(CurrentFramePx / 2, CurrentFramePx / 2,
                                       -CurrentFramePx / 2 - 1, -CurrentFramePx / 2 - 1));
    }
    const int z = zoom();
    const int cell = CellPx * z;
    for (int layer = 0; layer < CubeEdge; ++layer) {
        const Point origin = cellOrigin(layer, 0, 0);
        painter.fillRect(slot.x() + origin.x * z, slot.y() + origin.y * z, LayerPx * z, LayerPx * z,
                         ThumbBackground);
        for (int row = 0; row < CubeEdge; ++row)
            for (int column = 0; column < CubeEdge; ++column) {
                const Point at = cellOrigin(layer, row, column);
                const bool lit = f.cube[static_cast<std::size_t>(CubeIndex(layer, row, column))];
                painter.fillRect(slot.x() + at.x * z, slot.y() + at.y * z, cell - 1, cell - 1,
                                 lit ? LitCell : DarkCell);
            }
    }
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect caption(slot.x() + PadPx, slot.y() + (PadPx + ThumbHeight) * z,
                        slot.width() - 2 * PadPx, CaptionPx);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QString::number(frame + 1));
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1 ms").arg(f.durationMs));
}

void FrameStrip::drawNarrowSlot(QPainter& painter, int frame, const QRect& slot) const
{
    // Only the layers that begin inside the slot: on a close time scale a strip shows
    // dozens of short frames at once, and every hidden cell would still cost a fill.
    const Frame& f = m_sequence.frame(frame);
    if (m_selection.contains(frame))
        painter.fillRect(slot.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
    const int z = zoom();
    for (int layer = 0; layer < CubeEdge; ++layer) {
        const Point origin = cellOrigin(layer, 0, 0);
        if (origin.x * z >= slot.width())
            break;
        painter.fillRect(slot.x() + origin.x * z, slot.y() + origin.y * z, LayerPx * z,
                         LayerPx * z, ThumbBackground);
        for (int row = 0; row < CubeEdge; ++row)
            for (int column = 0; column < CubeEdge; ++column) {
                const Point at = cellOrigin(layer, row, column);
                if (at.x * z >= slot.width())
                    break;
                const bool lit = f.cube[static_cast<std::size_t>(CubeIndex(layer, row, column))];
                painter.fillRect(slot.x() + at.x * z, slot.y() + at.y * z, CellPx * z - 1,
                                 CellPx * z - 1, lit ? LitCell : DarkCell);
            }
    }
}

void FrameStrip::mousePressEvent(QMouseEvent* event)
{
    m_pressedFrame = -1;
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    const int frame = frameAt(event->position().toPoint());
    if (frame < 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier) {
        emit frameExtended(frame);
    } else if (mods & Qt::ControlModifier) {
        // Ctrl on a selected frame may begin a copying drag: toggled on release instead.
        if (m_selection.contains(frame)) {
            m_pressedFrame = frame;
            m_pressPos = event->position().toPoint();
        } else {
            emit frameToggled(frame);
        }
    } else if (m_selection.contains(frame) && m_selection.size() > 1) {
        m_pressedFrame = frame;
        m_pressPos = event->position().toPoint();
    } else {
        emit frameChosen(frame);
        m_pressedFrame = frame;
        m_pressPos = event->position().toPoint();
    }
}

void FrameStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedFrame < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    if (!m_dragging && (at - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_dropGap = gapAt(at);
    updateAutoScroll(at);
    viewport()->update();
}

void FrameStrip::updateAutoScroll(QPoint viewportPoint)
{
    m_lastDragPos = viewportPoint;
    const int x = viewportPoint.x();
    const int width = viewport()->width();
    int depth = 0;
    if (x < AutoScrollEdgePx) {
        m_autoScrollWay = -1;
        depth = AutoScrollEdgePx - x;
    } else if (x >= width - AutoScrollEdgePx) {
        m_autoScrollWay = 1;
        depth = x - (width - AutoScrollEdgePx) + 1;
    } else {
        m_autoScrollWay = 0;
    }
    // Past the edge (the mouse outside the strip) scrolls as fast as at the edge itself.
    m_autoScrollSpeed = AutoScrollMinStepPx + std::min(depth, AutoScrollEdgePx);
    if (m_autoScrollWay != 0 && !m_autoScroll->isActive())
        m_autoScroll->start();
    else if (m_autoScrollWay == 0)
        m_autoScroll->stop();
}

void FrameStrip::autoScrollStep()
{
    if (!m_dragging || m_autoScrollWay == 0) {
        m_autoScroll->stop();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + m_autoScrollWay * m_autoScrollSpeed);
    // The drop goes where the mouse now points along the scrolled strip.
    m_dropGap = gapAt(m_lastDragPos);
    viewport()->update();
}

void FrameStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressedFrame;
    const bool dragged = m_dragging;
    m_pressedFrame = -1;
    m_dragging = false;
    m_autoScroll->stop();
    if (pressed < 0 || event->button() != Qt::LeftButton)
        return;
    viewport()->update();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (dragged) {
        emit selectionDropped(gapAt(event->position().toPoint()), ctrl);
    } else if (ctrl) {
        emit frameToggled(pressed);
    } else if (m_selection.size() > 1) {
        emit frameChosen(pressed);
    }
}

bool FrameStrip::cancelDrag()
{
    const bool was = m_dragging;
    // The press is forgotten too, so the release that follows selects nothing either.
    m_pressedFrame = -1;
    m_dragging = false;
    m_dropGap = -1;
    m_autoScroll->stop();
    viewport()->update();
    return was;
}

void FrameStrip::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta.y() > 0)
            zoomIn();
        else if (delta.y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    // The ordinary wheel turns vertically; on a strip that can only go sideways it means
    // sideways. A slot per notch at any zoom.
    const int notch = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    const double slotPx = m_scale < 1 ? SlotWidth * m_scale : slotWidth(zoom());
    int step = static_cast<int>(std::lround(notch * slotPx / 120));
    if (step == 0 && notch != 0)
        step = notch > 0 ? 1 : -1;
    bar->setValue(bar->value() - step);
    event->accept();
}

void FrameStrip::contextMenuEvent(QContextMenuEvent* event)
{
    const int frame = frameAt(event->pos());
    if (frame >= 0 && !m_selection.contains(frame))
        emit frameChosen(frame);
    emit menuWanted(event->globalPos());
}

void FrameStrip::keyPressEvent(QKeyEvent* event)
{
    const int selected = m_sequence.selected();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::ControlModifier) {
        emit frameToggled(selected);
        return;
    }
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
    if (target < 0 || target >= m_sequence.count())
        return;
    // Shift extends from the anchor, as Shift+click does, even onto the current frame
    // (which then shrinks the range back to it).
    if (mods == Qt::ShiftModifier)
        emit frameExtended(target);
    else if (mods == Qt::NoModifier && target != selected)
        emit frameChosen(target);
}

void FrameStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_ruler->setGeometry(viewport()->x(), frameWidth(), viewport()->width(),
                         StripRuler::RulerHeight);
    // The overview stays an overview of the whole: a narrower window fits it again.
    if (m_scale < 1 && (m_fitted || m_scale < fitScale()))
        setScale(fitScale());
    updateScrollRange();
    updateVerticalRange();
}
