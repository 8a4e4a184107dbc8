#include "NetworkStatus.h"

namespace {

constexpr int LongestShownText = 160;
// What an E1.31 source name can hold, in characters.
constexpr int LongestSourceName = 64;

QString bounded(const QString& text, int longest = LongestShownText)
{
    QString shown = text.left(longest);
    for (QChar& c : shown)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return shown;
}

} // namespace

QString ReceiveStatusText(const ReceiveFigures& f, const std::optional<SourceInControl>& control)
{
    if (!f.listening)
        return QStringLiteral("off");
    // One arg() for all: a name holding "%4" must stay text, not become a place for the next.
    if (control)
        return QStringLiteral("%1 packets/s, in control: \"%2\" at %3 (priority %4), %5 ignored")
            .arg(QString::number(f.packetsPerSecond), bounded(control->name, LongestSourceName),
                 bounded(control->address), QString::number(control->priority),
                 QString::number(f.ignored));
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
