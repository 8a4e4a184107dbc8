// The frame strip zoomed out beyond its thumbnails: a bar per frame, coloured and as tall as
// its share of lit LEDs, and where frames are narrower than a pixel or two a density strip,
// each pixel column summing up the frames in it. Drawing costs a few steps per pixel column
// of the view, however many frames there are.
#include "FrameSelection.h"
#include "FrameStrip.h"
#include "Sequence.h"

#include <QPainter>
#include <QScrollBar>

#include <cmath>

using namespace StripGeometry;

namespace {

constexpr QColor BarBackground(0, 0, 0);
// Frame numbers under the bars at least this far apart.
constexpr int NumberSpacingPx = 56;

} // namespace

void FrameStrip::paintOverview(QPainter& painter)
{
    if (m_summaryDirty) {
        m_summary.rebuild(m_sequence, m_selection);
        m_summaryDirty = false;
    }
    const int scroll = horizontalScrollBar()->value();
    const int width = viewport()->width();
    const int top = topY();
    const int barTop = top + PadPx;
    const int stripEnd = static_cast<int>(std::min<std::int64_t>(m_axis.totalPx() - scroll, width));
    const QColor highlight = palette().color(QPalette::Highlight);
    // Selected columns first, under everything, as a selected slot's fill is.
    for (int x = 0; x < stripEnd; ++x) {
        const StripOverview::Column c =
            StripOverview::column(m_axis, m_summary, m_sequence.selected(), scroll + x);
        if (c.selected)
            painter.fillRect(x, top, 1, slotHeight(1), highlight);
    }
    painter.fillRect(0, barTop, stripEnd, ThumbHeight, BarBackground);
    for (int x = 0; x < stripEnd; ++x) {
        const StripOverview::Column c =
            StripOverview::column(m_axis, m_summary, m_sequence.selected(), scroll + x);
        if (c.last < c.first)
            continue;
        const StripOverview::Rgb rgb = StripOverview::shade(c.lit);
        // A dark frame keeps a sliver, so it is seen as there, not missing.
        const int h = std::max(2, static_cast<int>(std::lround(ThumbHeight * std::sqrt(c.lit))));
        painter.fillRect(x, barTop + ThumbHeight - h, 1, h, QColor(rgb.r, rgb.g, rgb.b));
    }
    // On a time scale slots differ in width: the lines and numbers go by the frames in view,
    // so that no more of them are drawn than the view has room for.
    const TimeAxis::Span shown = m_axis.framesIn(scroll, scroll + stripEnd);
    const double slotPx =
        shown.last >= shown.first ? double(stripEnd) / (shown.last - shown.first + 1) : 0;
    if (slotPx >= StripOverview::SeparatedPx && shown.last >= shown.first) {
        const QColor gap = palette().color(QPalette::Base);
        for (int frame = shown.first; frame <= shown.last; ++frame) {
            const int x = static_cast<int>(m_axis.leftPx(frame)) - scroll;
            painter.fillRect(x, barTop, 1, ThumbHeight, gap);
        }
    }
    // Every k-th frame numbered, k a round number that keeps the numbers apart.
    if (shown.last >= shown.first) {
        // 1, 2, 5, 10, 20, 50, ...
        std::int64_t every = 1;
        for (int i = 0; every * slotPx < NumberSpacingPx && i < 40; ++i)
            every = i % 3 == 1 ? every * 5 / 2 : every * 2;
        painter.setPen(palette().color(QPalette::Text));
        const int captionTop = barTop + ThumbHeight;
        for (std::int64_t n = (shown.first + 1 + every - 1) / every * every; n <= shown.last + 1;
             n += every) {
            const int frame = static_cast<int>(n - 1);
            const int x = static_cast<int>(m_axis.leftPx(frame)) - scroll;
            painter.drawLine(x, captionTop, x, captionTop + 3);
            painter.drawText(x + 2, captionTop, NumberSpacingPx, CaptionPx,
                             Qt::AlignLeft | Qt::AlignVCenter, QString::number(n));
        }
    }
    // The current frame framed, or marked by a line where it is too narrow for a frame.
    const QRect current = slotRect(m_sequence.selected());
    painter.setPen(Qt::NoPen);
    if (current.width() >= 6) {
        painter.setPen(QPen(palette().color(QPalette::Text), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(current.adjusted(1, 1, -1, -1));
    } else {
        painter.fillRect(current.x() - 1, top, 2, slotHeight(1), palette().color(QPalette::Text));
    }
}
