/*
 * Turns plain figures into the status texts of the network window. Receiving and sending each have
 * one function that picks the wording by priority: "off" first, then the special cases, then the
 * normal line. Names, addresses and error texts pass through bounded before they are shown.
 */
#include "NetworkStatus.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int LongestShownText = 160;
// What an E1.31 source name can hold, in characters.
constexpr int LongestSourceName = 64;

// Cuts first, then replaces each character that cannot be printed, so a line break in a received
// name becomes "?" and the text stays on one line.
QString bounded(const QString& text, int longest = LongestShownText)
{
    QString shown = text.left(longest);
    for (QChar& c : shown)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return shown;
}

} // namespace

QString UniverseCountsText(const UniverseCounts& counts)
{
    const std::size_t n = counts.packets.size();
    // The empty result is a signal too: ReceiveStatusText then leaves out the part with the
    // counts.
    if (n < 2)
        return {};
    QStringList shown;
    for (std::size_t i = 0; i < std::min(n, MostUniversesShown); ++i)
        shown << QString::number(counts.packets[i]);
    if (n > MostUniversesShown)
        shown << QStringLiteral("...");
    // The last number is inclusive: first = 5 with three counts gives "5-7". With ten counts the
    // range still names all ten, though only eight are listed before "...".
    return QStringLiteral("%1 %2-%3: %4 packets")
        .arg(counts.unit)
        .arg(counts.first)
        .arg(counts.first + static_cast<int>(n) - 1)
        .arg(shown.join(QLatin1Char('/')));
}

QString ReceiveStatusText(const ReceiveFigures& f, const std::optional<SourceInControl>& control)
{
    if (!f.listening)
        return QStringLiteral("off");
    const QString counts = UniverseCountsText(f.perUniverse);
    if (!counts.isEmpty()) {
        // The copy has no universe counts, so the call below cannot come back into this branch and
        // the recursion ends after one step.
        ReceiveFigures single = f;
        single.perUniverse = {};
        return counts + QStringLiteral(", ") + ReceiveStatusText(single, control);
    }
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
    // An error takes the place of the sent count and the target.
    if (!f.error.isEmpty())
        return bounded(f.error);
    const QString line = QStringLiteral("%1 packets sent to %2").arg(f.sent).arg(bounded(f.target));
    return f.universes.isEmpty() ? line : line + QStringLiteral(" (%1)").arg(f.universes);
}
