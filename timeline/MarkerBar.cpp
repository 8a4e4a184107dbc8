/*
 * Draws a row of named flags and turns clicks on them into signals. Painting and hit testing both
 * take their rectangles from markerRect(), so a click finds what is drawn. Positions are worked
 * out from the strip's axis and scroll offset at the moment of use, and the strip's laidOut signal
 * brings the repaint, so no stored coordinate can go stale.
 */
#include "MarkerBar.h"

#include "FrameStrip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr QColor FlagColour(40, 110, 200);
constexpr int FlagWidth = 7;
constexpr int FlagHeight = 7;
// A name never takes more than this, so a long one cannot hide its neighbours.
constexpr int MaxNameWidth = 160;

} // namespace

MarkerBar::MarkerBar(const FrameStrip& strip, QWidget* parent) : QWidget(parent), m_strip(strip)
{
    setFixedHeight(BarHeight);
    setAccessibleName(QStringLiteral("Markers"));
    connect(&strip, &FrameStrip::laidOut, this, qOverload<>(&QWidget::update));
}

QSize MarkerBar::sizeHint() const
{
    return {m_strip.sizeHint().width(), BarHeight};
}

// The selection is an index, not a marker: after a reorder it points at whatever now stands in
// that place. An index past the new end is dropped, so with marker 2 selected a new list of two
// markers leaves nothing selected.
void MarkerBar::setMarkers(std::vector<Marker> markers)
{
    if (markers == m_markers)
        return;
    m_markers = std::move(markers);
    if (m_selected && *m_selected >= static_cast<int>(m_markers.size()))
        m_selected.reset();
    describe();
    update();
}

void MarkerBar::select(std::optional<int> index)
{
    if (index && (*index < 0 || *index >= static_cast<int>(m_markers.size())))
        index.reset();
    if (index == m_selected)
        return;
    m_selected = index;
    describe();
    update();
}

void MarkerBar::describe()
{
    // A screen reader hears the markers as one line: their names, times and which one is
    // selected.
    QStringList parts;
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        QString part = QStringLiteral("%1 at %2 ms").arg(m_markers[i].name).arg(m_markers[i].atMs);
        if (m_selected == static_cast<int>(i))
            part += QStringLiteral(", selected");
        parts << part;
    }
    setAccessibleDescription(parts.isEmpty() ? QStringLiteral("No markers")
                                             : parts.join(QStringLiteral("; ")));
}

// The x in this bar where the strip's axis has its 0. Both left edges are mapped into the window,
// so the two widgets may be nested differently but must share that window. With the viewport 40 px
// to the right of the bar's edge and a scroll of 100, the result is -60.
int MarkerBar::originX() const
{
    const QWidget* viewport = m_strip.viewport();
    return viewport->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x() -
           m_strip.scrollX();
}

int MarkerBar::xOf(int index) const
{
    const double ms = static_cast<double>(m_markers[static_cast<std::size_t>(index)].atMs);
    return static_cast<int>(std::lround(m_strip.axis().xAtMs(ms))) + originX();
}

QRect MarkerBar::markerRect(int index) const
{
    const int x = xOf(index);
    const QString& name = m_markers[static_cast<std::size_t>(index)].name;
    int width = FlagWidth + 2 + std::min(MaxNameWidth, fontMetrics().horizontalAdvance(name));
    // Up to the next marker's flag at most.
    if (index + 1 < static_cast<int>(m_markers.size()))
        width = std::max(FlagWidth, std::min(width, xOf(index + 1) - x - 1));
    return {x, 0, width, height()};
}

std::optional<int> MarkerBar::markerAtX(int x) const
{
    // Searched from the last marker back, because later ones are painted over earlier ones where
    // they overlap.
    for (int i = static_cast<int>(m_markers.size()); i-- > 0;)
        if (markerRect(i).contains(x, height() / 2))
            return i;
    return std::nullopt;
}

void MarkerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect visible = rect();
    for (int i = 0; i < static_cast<int>(m_markers.size()); ++i) {
        const QRect r = markerRect(i);
        if (!r.intersects(visible))
            continue;
        const bool chosen = m_selected == i;
        if (chosen)
            painter.fillRect(r, palette().highlight());
        const QColor ink = chosen ? palette().highlightedText().color() : FlagColour;
        painter.setPen(ink);
        painter.drawLine(r.left(), 0, r.left(), height() - 1);
        const QPoint flag[3] = {
            {r.left(), 1}, {r.left() + FlagWidth, 1 + FlagHeight / 2}, {r.left(), 1 + FlagHeight}};
        painter.setBrush(ink);
        painter.drawPolygon(flag, 3);
        painter.setPen(chosen ? ink : palette().windowText().color());
        const QRect text = r.adjusted(FlagWidth + 2, 0, 0, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_markers[static_cast<std::size_t>(i)].name,
                                                  Qt::ElideRight, text.width()));
    }
}

void MarkerBar::mousePressEvent(QMouseEvent* event)
{
    const auto index = markerAtX(static_cast<int>(event->position().x()));
    // A press beside the markers clears the selection and emits nothing.
    select(index);
    if (index)
        emit markerClicked(*index);
}

void MarkerBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the first press of a double click as an ordinary press, so the marker has
    // normally been selected and markerClicked sent before this runs.
    if (const auto index = markerAtX(static_cast<int>(event->position().x())))
        emit markerDoubleClicked(*index);
}
