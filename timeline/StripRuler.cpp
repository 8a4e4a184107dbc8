/*
 * Paints the time ruler for the part of the strip in view. The strip's axis turns the view's edges
 * into times, StripOverview picks the ticks between them, and the same axis turns each tick back
 * into a pixel, which keeps ticks in line with the frames. The labels actually drawn are collected
 * in m_labels on each paint.
 */
#include "StripRuler.h"

#include "FrameStrip.h"
#include "StripOverview.h"

#include <QPainter>

#include <cmath>

StripRuler::StripRuler(FrameStrip& strip) : QWidget(&strip), m_strip(strip)
{
    setObjectName(QStringLiteral("StripRuler"));
    setAccessibleName(QStringLiteral("Time ruler"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StripRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const TimeAxis& axis = m_strip.axis();
    const int scroll = m_strip.scrollX();
    const int width = this->width();
    // Cleared ahead of the early returns, so an empty ruler leaves no labels from the paint
    // before.
    m_labels.clear();
    if (axis.count() <= 0 || width <= 0)
        return;
    const double fromMs = axis.msAtX(scroll);
    const double toMs = axis.msAtX(scroll + width);
    // Equal times would make the scale below divide by zero.
    if (!(toMs > fromMs))
        return;
    // The step follows what is in view: on fixed slots, time runs at the pace of the
    // frames shown, not of the whole animation.
    const double pxPerMs =
        std::min<double>(width, static_cast<double>(axis.totalPx()) - scroll) / (toMs - fromMs);
    const std::vector<StripOverview::Tick> ticks =
        m_strip.beats().empty() ? StripOverview::secondTicks(fromMs, toMs, pxPerMs)
                                : StripOverview::barTicks(m_strip.beats(), FrameStrip::BeatsPerBar,
                                                          fromMs, toMs, pxPerMs);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = painter.fontMetrics();
    const int bottom = height() - 1;
    int labelsEnd = INT_MIN;
    for (const StripOverview::Tick& tick : ticks) {
        // Rounded before the scroll is taken off, so a tick moves by exactly the pixels scrolled.
        const int x = static_cast<int>(std::lround(axis.xAtMs(tick.ms))) - scroll;
        if (!tick.major) {
            painter.drawLine(x, bottom - 3, x, bottom);
            continue;
        }
        painter.drawLine(x, bottom - 8, x, bottom);
        // Where slots of unequal length crowd round times together, a label waits for room.
        const int textWidth = metrics.horizontalAdvance(tick.label);
        if (x + 3 <= labelsEnd)
            continue;
        painter.drawText(x + 3, 0, textWidth, bottom - 1, Qt::AlignLeft | Qt::AlignVCenter,
                         tick.label);
        m_labels << tick.label;
        // A 30 px label at x = 100 spans 103 to 133 and sets 139, so the next one is drawn from x
        // = 137 on.
        labelsEnd = x + 3 + textWidth + 6;
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, bottom, width, bottom);
}
