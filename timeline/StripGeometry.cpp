#include "StripGeometry.h"

namespace StripGeometry {

int frameAt(int x, int count)
{
    if (x < 0)
        return -1;
    const int frame = x / SlotWidth;
    return frame < count ? frame : -1;
}

} // namespace StripGeometry

QString timelineLengthText(std::int64_t totalMs)
{
    constexpr std::int64_t MinuteMs = 60'000;
    constexpr std::int64_t HourMs = 60 * MinuteMs;
    if (totalMs < MinuteMs) {
        QString seconds = QString::number(totalMs / 1000);
        if (const std::int64_t ms = totalMs % 1000; ms != 0) {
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
