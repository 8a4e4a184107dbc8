#include "UniverseRange.h"

#include "Frames.h"

namespace lightnet {

QString MapPastLastUniverse(Protocol protocol, const ChannelMap::Map& map, int first)
{
    if (protocol == Protocol::Ddp)
        return {};
    const bool e131 = protocol == Protocol::E131;
    const int last = e131 ? E131LastUniverse : ArtNetMaxPortAddress;
    const int perUniverse = static_cast<int>(Channels);
    const int needed = (std::max(map.lastChannel(), 1) + perUniverse - 1) / perUniverse;
    const int end = first + needed - 1;
    if (end <= last)
        return {};
    const QString units = e131 ? QStringLiteral("universes") : QStringLiteral("port-addresses");
    const QString unit = e131 ? QStringLiteral("universe") : QStringLiteral("port-address");
    return QStringLiteral("%1: the channel map needs %2 %3-%4, past the last %5, %6.")
        .arg(ProtocolName(protocol), units)
        .arg(first)
        .arg(end)
        .arg(unit)
        .arg(last);
}

} // namespace lightnet
