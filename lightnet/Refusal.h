#pragma once

// Why a packet from the network was not taken. Every reader reports one of these, so the
// windows can count and the tests can tell a wrong field from a short packet.

namespace lightnet {

enum class Refusal
{
    None,
    Truncated,       // shorter than its header, or than the lengths it declares
    Oversized,       // longer than the largest packet of its kind
    WrongIdentifier, // not this protocol's packet identifier / ID string
    WrongVector,     // E1.31 layer vector, Art-Net OpCode we do not take
    WrongVersion,    // Art-Net protocol version below 14, DDP version other than 1
    BadLength,       // declared lengths that disagree with each other or the packet
    BadField,        // a fixed field with another value (E1.31 DMP layout, DDP destination)
    WrongStartCode,  // E1.31 slots that are not dimmer levels (start code other than 0)
    WrongUniverse,   // data for another universe or port-address
    Preview,         // E1.31 preview data, meant for visualisers only
    OldSequence,     // E1.31 sequence number older than the last one from that source
    NotData,         // a valid packet that carries no levels (DDP query/reply/storage)
    LowerPriority,   // E1.31 from a live source below the highest priority on the universe
    NotInControl,    // E1.31 from a live source of the same priority as the one in control
    OwnPacket,       // our own output coming back: our E1.31 CID, or our sending socket
};

const char* RefusalText(Refusal refusal);

} // namespace lightnet
