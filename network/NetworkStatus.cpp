#include "NetworkStatus.h"

namespace {

constexpr int LongestShownText = 160;

QString bounded(const QString& text)
{
    QString shown = text.left(LongestShownText);
    for (QChar& c : shown)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return shown;
}

} // namespace

QString ReceiveStatusText(const ReceiveFigures& f)
{
    if (!f.listening)
        return QStringLiteral("off");
    const QString from = f.lastSender.isEmpty()
                             ? QStringLiteral("nothing received yet")
                             : QStringLiteral("last from %1").arg(bounded(f.lastSender));
    return QStringLiteral("%1 packets/s, %2, %3 ignored")
        .arg(f.packetsPerSecond)
        .arg(from)
        .arg(f.ignored);
}

QString SendStatusText(const SendFigures& f)
{
    if (!f.on)
        return QStringLiteral("off");
    if (!f.error.isEmpty())
        return bounded(f.error);
    return QStringLiteral("%1 packets sent to %2").arg(f.sent).arg(bounded(f.target));
}
