/*
 * Loads and saves the network window's values under one settings group. Loading treats the stored
 * text as possibly edited by hand: numbers are read with limits, and texts are shortened or parsed
 * with a fallback. The send protocol is read before the send universe because it decides the
 * universe's range. Load also writes in one case, when it has to make a new CID. Save uses the
 * same keys, so a key changed in one must be changed in the other.
 */
#include "NetworkSettings.h"

#include "ArtNet.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

constexpr const char* Group = "network";

// Compares with the names that save writes through ProtocolName. A missing or unknown name gives
// E1.31.
lightnet::Protocol protocolFromText(const QString& text)
{
    for (auto p : {lightnet::Protocol::E131, lightnet::Protocol::ArtNet, lightnet::Protocol::Ddp})
        if (lightnet::ProtocolName(p) == text)
            return p;
    return lightnet::Protocol::E131;
}

// "255,255,255"; nothing for anything else.
std::optional<ChannelMap::Rgb> colourFromText(const QString& text)
{
    // The text is cut before splitting, so an overlong entry cannot produce a long list. The
    // longest regular value, "255,255,255", has 11 characters.
    const QStringList parts = text.left(32).split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    std::uint8_t rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Spaces around a number are accepted, as in "255, 128, 0"; "12a", an empty part or 256
        // rejects the whole colour.
        const int value = parts[i].trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return std::nullopt;
        rgb[i] = static_cast<std::uint8_t>(value);
    }
    return ChannelMap::Rgb{rgb[0], rgb[1], rgb[2]};
}

QString colourText(const ChannelMap::Rgb& c)
{
    return QStringLiteral("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b);
}

// Expects the caller to have opened the settings group, since it uses the bare key names.
ChannelMap::Map mapFrom(QSettings& s)
{
    ChannelMap::Map map;
    map.startChannel =
        readInt(s, "mapStartChannel", map.startChannel, 1, ChannelMap::MaxStartChannel);
    // A stored 2 lies within the limits but is no supported count; only 3 changes the map's
    // default.
    if (readInt(s, "mapChannelsPerLed", 1, 1, 3) == 3)
        map.channelsPerLed = 3;
    // A stored order is short; anything longer is not one we wrote. setOrderText leaves the
    // default order for anything it cannot read.
    const QString order = s.value(QStringLiteral("mapOrder")).toString();
    if (order.size() <= 16)
        map.setOrderText(order.toStdString());
    // Written by hand without quotes, the INI reader splits the colour at its commas.
    const QVariant colourValue = s.value(QStringLiteral("mapColour"));
    // An unquoted 255,128,0 arrives as a list of three strings; joining them gives the text
    // colourFromText expects.
    const QString colourString = colourValue.typeId() == QMetaType::QStringList
                                     ? colourValue.toStringList().join(QLatin1Char(','))
                                     : colourValue.toString();
    if (const auto colour = colourFromText(colourString))
        map.colour = *colour;
    // The fields are checked one by one above, but together they can still make an invalid map.
    // Then the whole map goes back to its defaults.
    return map.valid() ? map : ChannelMap::Map{};
}

} // namespace

// Also serves load as the default for a missing send universe.
int LowestUniverse(lightnet::Protocol protocol)
{
    return protocol == lightnet::Protocol::E131 ? lightnet::E131FirstUniverse : 0;
}

// Inclusive upper limit. For DDP both limits are 0, which leaves 0 as the single value.
int HighestUniverse(lightnet::Protocol protocol)
{
    switch (protocol) {
    case lightnet::Protocol::E131:
        return lightnet::E131LastUniverse;
    case lightnet::Protocol::ArtNet:
        return lightnet::ArtNetMaxPortAddress;
    case lightnet::Protocol::Ddp:
        return 0;
    }
    return 0;
}

NetworkSettings NetworkSettings::load(QSettings& s)
{
    NetworkSettings n;
    // Every key up to endGroup is relative to this group, including those read in mapFrom and the
    // CID written back below.
    s.beginGroup(QLatin1String(Group));
    n.receiveE131 = s.value(QStringLiteral("receiveE131"), false).toBool();
    n.e131Universe = readInt(s, "e131Universe", n.e131Universe, lightnet::E131FirstUniverse,
                             lightnet::E131LastUniverse);
    n.receiveArtNet = s.value(QStringLiteral("receiveArtNet"), false).toBool();
    n.artNetPortAddress = readInt(s, "artNetPortAddress", 0, 0, lightnet::ArtNetMaxPortAddress);
    n.receiveDdp = s.value(QStringLiteral("receiveDdp"), false).toBool();
    // An interface name is short; anything else is not one we could have written.
    n.multicastInterface = s.value(QStringLiteral("multicastInterface")).toString().left(64);
    n.send = s.value(QStringLiteral("send"), false).toBool();
    n.sendProtocol = protocolFromText(s.value(QStringLiteral("sendProtocol")).toString());
    const QString target = s.value(QStringLiteral("sendTarget")).toString().trimmed();
    // A blank target keeps the loopback default from the struct.
    if (!target.isEmpty())
        n.sendTarget = target.left(255);
    // The limits come from the protocol just loaded: a stored 0 is in range for Art-Net but below
    // the first E1.31 universe.
    n.sendUniverse = readInt(s, "sendUniverse", LowestUniverse(n.sendProtocol),
                             LowestUniverse(n.sendProtocol), HighestUniverse(n.sendProtocol));
    n.sendRate = readInt(s, "sendRate", n.sendRate, 1, lightnet::UniversePacer::HighestRate);
    const auto cid = lightnet::CidFromText(s.value(QStringLiteral("cid")).toString());
    // Storing the new CID here keeps the identity the same on the next start even if save is never
    // called.
    n.cid = cid ? *cid : lightnet::NewCid();
    if (!cid)
        s.setValue(QStringLiteral("cid"), lightnet::CidText(n.cid));
    n.map = mapFrom(s);
    s.endGroup();
    return n;
}

void NetworkSettings::save(QSettings& s) const
{
    s.beginGroup(QLatin1String(Group));
    s.setValue(QStringLiteral("receiveE131"), receiveE131);
    s.setValue(QStringLiteral("e131Universe"), e131Universe);
    s.setValue(QStringLiteral("receiveArtNet"), receiveArtNet);
    s.setValue(QStringLiteral("artNetPortAddress"), artNetPortAddress);
    s.setValue(QStringLiteral("receiveDdp"), receiveDdp);
    s.setValue(QStringLiteral("multicastInterface"), multicastInterface);
    s.setValue(QStringLiteral("send"), send);
    s.setValue(QStringLiteral("sendProtocol"), lightnet::ProtocolName(sendProtocol));
    s.setValue(QStringLiteral("sendTarget"), sendTarget);
    s.setValue(QStringLiteral("sendUniverse"), sendUniverse);
    s.setValue(QStringLiteral("sendRate"), sendRate);
    s.setValue(QStringLiteral("cid"), lightnet::CidText(cid));
    s.setValue(QStringLiteral("mapStartChannel"), map.startChannel);
    s.setValue(QStringLiteral("mapChannelsPerLed"), map.channelsPerLed);
    s.setValue(QStringLiteral("mapOrder"), QString::fromStdString(map.orderText()));
    // Written as "r,g,b" in decimal, the form colourFromText reads back.
    s.setValue(QStringLiteral("mapColour"), colourText(map.colour));
    s.endGroup();
}
