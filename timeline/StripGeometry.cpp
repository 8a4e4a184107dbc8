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

QString timelineStatusText(int selected, int count, std::int64_t totalMs)
{
    QString seconds = QString::number(totalMs / 1000);
    if (const std::int64_t ms = totalMs % 1000; ms != 0) {
        QString fraction = QStringLiteral("%1").arg(ms, 3, 10, QChar(u'0'));
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        seconds += u'.' + fraction;
    }
    return QStringLiteral("Frame %1 of %2 \u00b7 %3 s").arg(selected + 1).arg(count).arg(seconds);
}
