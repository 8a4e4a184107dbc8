/*
 * Collects the state of the receivers and the sender into texts for the network window. Each
 * endpoint's figures are copied into the plain structs of NetworkStatus, which does the wording.
 * Problems are gathered separately into one message, and there the settings decide which endpoints
 * count.
 */
#include "NetworkStatusLines.h"

#include "NetworkStatus.h"

using lightnet::Protocol;

namespace {

// Gives the inclusive range for the send line: first = 4 and count = 3 make "4-6". It is empty for
// a single universe and for DDP, which has no universes.
QString universesText(Protocol protocol, int first, std::size_t count)
{
    if (count < 2 || protocol == Protocol::Ddp)
        return {};
    return QStringLiteral("%1 %2-%3")
        .arg(protocol == Protocol::ArtNet ? QStringLiteral("port-addresses")
                                          : QStringLiteral("universes"))
        .arg(first)
        .arg(first + static_cast<int>(count) - 1);
}

// The defaults for unit and first serve DDP, which has no universe number to pass.
ReceiveFigures figuresOf(const lightnet::LightReceiver& r, const QString& unit = {}, int first = 0)
{
    return ReceiveFigures{r.isListening(),
                          r.packetsPerSecond(),
                          r.lastSender(),
                          r.ignoredCount(),
                          {unit, first, r.universeArrivals()}};
}

} // namespace

NetworkStatusLines NetworkStatusOf(const NetworkEndpoints& e, const NetworkSettings& settings,
                                   const QString& sendError, const QStringList& otherErrors)
{
    NetworkStatusLines lines;
    // Stays empty without a source in control, and then the E1.31 line names the last sender
    // instead.
    std::optional<SourceInControl> control;
    if (const auto c = e.e131.sourceInControl())
        control = SourceInControl{c->name, c->address, c->priority};
    lines.e131 = ReceiveStatusText(
        figuresOf(e.e131, QStringLiteral("universes"), e.e131.universe()), control);
    lines.artNet = ReceiveStatusText(
        figuresOf(e.artNet, QStringLiteral("port-addresses"), e.artNet.portAddress()));
    lines.ddp = ReceiveStatusText(figuresOf(e.ddp));
    const QString target =
        QStringLiteral("%1:%2").arg(e.sender.targetAddress().toString()).arg(e.sender.targetPort());
    // The window's own reason for not sending goes before the sender's error, which shows only
    // when sendError is empty.
    lines.send = SendStatusText(
        {settings.send, target, e.sender.sentCount(),
         sendError.isEmpty() ? e.sender.errorText() : sendError,
         universesText(settings.sendProtocol, settings.sendUniverse, e.sender.universeCount())});

    // An endpoint that is switched off adds nothing here. The sender's own error is not added
    // either; it appears in the send line.
    QStringList problems;
    if (settings.receiveE131)
        problems << e.e131.errorText() << e.e131.mapError();
    if (settings.receiveArtNet)
        problems << e.artNet.errorText() << e.artNet.mapError();
    if (settings.receiveDdp)
        problems << e.ddp.errorText();
    if (settings.send)
        problems << sendError;
    problems << otherErrors;
    // Endpoints without a problem may have added empty texts. Removing them before the join avoids
    // blank lines: "", "A", "", "B" becomes two lines.
    problems.removeAll(QString());
    lines.message = problems.join(QLatin1Char('\n'));
    return lines;
}
