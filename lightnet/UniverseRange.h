#pragma once

// Whether a channel map fits the universes a protocol numbers. A map that needs more universes
// than there are after the first one must be refused as a whole: cut off, a receiver would
// light only part of the cube and a sender would send only part of it, with nothing to say so.

#include "ChannelMap.h"
#include "LightSender.h"

#include <QString>

namespace lightnet {

// Empty when the map's channels, from E1.31 universe or Art-Net port-address `first` on, end
// in the protocol's last universe (63999, port-address 32767) or before; otherwise the message
// that says which universes it needs. DDP numbers bytes, not universes: any map fits.
QString MapPastLastUniverse(Protocol protocol, const ChannelMap::Map& map, int first);

} // namespace lightnet
