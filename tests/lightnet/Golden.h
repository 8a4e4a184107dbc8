#pragma once

// Packets as the standards lay them out, written field by field at the offsets of their
// tables, so a test compares our codecs against the documents rather than against themselves.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace golden {

using Bytes = std::vector<std::uint8_t>;

inline void be16(Bytes& p, std::size_t at, unsigned v)
{
    p.at(at) = static_cast<std::uint8_t>(v >> 8);
    p.at(at + 1) = static_cast<std::uint8_t>(v);
}
inline void be32(Bytes& p, std::size_t at, unsigned long v)
{
    for (std::size_t i = 0; i < 4; ++i)
        p.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Checked writes throughout: GCC 12 cannot follow the header sizes and warns otherwise.
inline void copyAt(Bytes& p, std::size_t at, const Bytes& data)
{
    for (std::size_t i = 0; i < data.size(); ++i)
        p.at(at + i) = data[i];
}

struct E131Fields
{
    std::uint8_t cidFirst = 0x11; // CID bytes are cidFirst, cidFirst+1, ...
    std::string name = "Light Show";
    std::uint8_t priority = 100;
    unsigned syncAddress = 0;
    std::uint8_t sequence = 0;
    std::uint8_t options = 0;
    unsigned universe = 1;
    std::uint8_t startCode = 0;
    Bytes slotLevels = Bytes(512, 0);
};

// ANSI E1.31-2016, table 4-1 (E1.31 data packet).
inline Bytes e131(const E131Fields& f)
{
    const std::size_t size = 126 + f.slotLevels.size();
    Bytes p(size, 0);
    be16(p, 0, 0x0010);                        // preamble size
    be16(p, 2, 0x0000);                        // post-amble size
    std::memcpy(&p[4], "ASC-E1.17\0\0\0", 12); // ACN packet identifier
    be16(p, 16, 0x7000 | (size - 16));         // root flags and length
    be32(p, 18, 0x00000004);                   // VECTOR_ROOT_E131_DATA
    for (std::size_t i = 0; i < 16; ++i)
        p[22 + i] = static_cast<std::uint8_t>(f.cidFirst + i);
    be16(p, 38, 0x7000 | (size - 38)); // framing flags and length
    be32(p, 40, 0x00000002);           // VECTOR_E131_DATA_PACKET
    std::memcpy(&p[44], f.name.data(), std::min<std::size_t>(f.name.size(), 64));
    p[108] = f.priority;
    be16(p, 109, f.syncAddress);
    p[111] = f.sequence;
    p[112] = f.options;
    be16(p, 113, f.universe);
    be16(p, 115, 0x7000 | (size - 115));   // DMP flags and length
    p[117] = 0x02;                         // VECTOR_DMP_SET_PROPERTY
    p[118] = 0xa1;                         // address type and data type
    be16(p, 119, 0x0000);                  // first property address
    be16(p, 121, 0x0001);                  // address increment
    be16(p, 123, 1 + f.slotLevels.size()); // property value count
    p[125] = f.startCode;
    copyAt(p, 126, f.slotLevels);
    return p;
}

// Art-Net 4, ArtDmx.
inline Bytes artDmx(unsigned portAddress, const Bytes& data, std::uint8_t sequence = 0,
                    std::uint8_t physical = 0, unsigned protocolVersion = 14)
{
    Bytes p(18 + data.size(), 0);
    std::memcpy(&p[0], "Art-Net\0", 8);
    p[8] = 0x00; // OpDmx 0x5000, low byte first
    p[9] = 0x50;
    be16(p, 10, protocolVersion);
    p[12] = sequence;
    p[13] = physical;
    p[14] = static_cast<std::uint8_t>(portAddress & 0xff);        // SubUni
    p[15] = static_cast<std::uint8_t>((portAddress >> 8) & 0x7f); // Net
    be16(p, 16, data.size());
    copyAt(p, 18, data);
    return p;
}

// Art-Net 4, ArtPoll: the 14-byte form, or with the targeted-mode range.
inline Bytes artPoll(bool targeted = false, unsigned top = 0, unsigned bottom = 0)
{
    Bytes p(targeted ? 22 : 14, 0);
    std::memcpy(&p[0], "Art-Net\0", 8);
    p[8] = 0x00; // OpPoll 0x2000
    p[9] = 0x20;
    be16(p, 10, 14);
    p[12] = targeted ? 0x20 : 0x00; // Flags
    p[13] = 0x10;                   // DiagPriority: low
    if (targeted) {
        be16(p, 14, top);
        be16(p, 16, bottom);
    }
    return p;
}

// DDP: 10-byte header, 4 more with the timecode flag.
inline Bytes ddp(std::uint8_t flags, std::uint8_t sequence, unsigned long offset, const Bytes& data,
                 std::uint8_t destination = 1, std::uint8_t type = 0x23, unsigned long timecode = 0)
{
    const std::size_t header = (flags & 0x10) ? 14 : 10;
    Bytes p(header + data.size(), 0);
    p[0] = flags;
    p[1] = sequence;
    p[2] = type;
    p[3] = destination;
    be32(p, 4, offset);
    be16(p, 8, data.size());
    if (flags & 0x10)
        be32(p, 10, timecode);
    copyAt(p, header, data);
    return p;
}

} // namespace golden
