/*
 * Turns strip pixels into frames, gaps and scroll positions by integer division through the slot
 * width, and writes lengths and the status line as text. Hit tests take x along the whole strip,
 * so the scroll must already be added. Nothing here keeps state.
 */
#include "StripGeometry.h"

#include <algorithm>

namespace StripGeometry {

int frameAt(int x, int count)
{
    // Integer division rounds towards zero, so without this test x = -1 would land in frame 0.
    if (x < 0)
        return -1;
    const int frame = x / SlotWidth;
    return frame < count ? frame : -1;
}

int frameAt(int x, int count, int zoom)
{
    return frameAt(x / std::max(zoom, 1), count);
}

int gapAt(int x, int count, int zoom)
{
    // Adding half a slot rounds to the nearest boundary: with w = 225, x = 112 gives gap 0 and x =
    // 113 gives gap 1.
    const int w = slotWidth(zoom);
    return std::clamp((std::max(x, 0) + w / 2) / w, 0, count);
}

Visible visibleFrames(int scroll, int width, int count, int zoom)
{
    const int w = slotWidth(zoom);
    const int first = std::max(scroll, 0) / w;
    const int last = std::min(count - 1, (std::max(scroll, 0) + width - 1) / w);
    return {first, last};
}

int scrollToShow(int frame, int scroll, int width, int zoom)
{
    const int w = slotWidth(zoom);
    const int left = frame * w;
    if (left < scroll || w > width)
        return left;
    if (left + w > scroll + width)
        return left + w - width;
    return scroll;
}

int scrollAfterZoom(int scroll, int x, int oldZoom, int newZoom)
{
    // The product is formed in 64 bits because it can pass the range of int. With scroll 100 and x
    // 50, going from zoom 1 to 2 moves point 150 to 300, so the scroll becomes 250.
    const qint64 point = qint64(scroll + x) * newZoom / std::max(oldZoom, 1);
    return static_cast<int>(std::max<qint64>(0, point - x));
}

int maxScroll(int count, int width, int zoom)
{
    return std::max(0, count * slotWidth(zoom) - width);
}

} // namespace StripGeometry

QString timelineLengthText(std::int64_t totalMs)
{
    constexpr std::int64_t MinuteMs = 60'000;
    constexpr std::int64_t HourMs = 60 * MinuteMs;
    if (totalMs < MinuteMs) {
        QString seconds = QString::number(totalMs / 1000);
        if (const std::int64_t ms = totalMs % 1000; ms != 0) {
            // Padding comes before trimming: 1050 ms leaves 50, written "050" and cut to "05",
            // giving "1.05 s".
            QString fraction = QStringLiteral("%1").arg(ms, 3, 10, QChar(u'0'));
            while (fraction.endsWith(u'0'))
                fraction.chop(1);
            seconds += u'.' + fraction;
        }
        return seconds + QStringLiteral(" s");
    }
    const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    const QString secondsAndMs = two(totalMs / 1000 % 60) + u'.' +
                                 QStringLiteral("%1").arg(totalMs % 1000, 3, 10, QChar(u'0'));
    if (totalMs < HourMs)
        return QString::number(totalMs / MinuteMs) + u':' + secondsAndMs;
    return QString::number(totalMs / HourMs) + u':' + two(totalMs / MinuteMs % 60) + u':' +
           secondsAndMs;
}

QString timelineStatusText(int selected, int count, std::int64_t totalMs)
{
    return QStringLiteral("Frame %1 of %2 \u00b7 %3")
        .arg(selected + 1)
        .arg(count)
        .arg(timelineLengthText(totalMs));
}
