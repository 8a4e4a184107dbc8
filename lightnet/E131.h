#pragma once

// E1.31 (streaming ACN, ANSI E1.31-2016) data packets: the root, framing and DMP layers of
// one DMX universe. Plain functions of bytes; E131Intake adds a receiver's rules, E131Source
// a sender's.

#include "Frames.h"
#include "Refusal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lightnet {

inline constexpr std::uint16_t E131Port = 5568;
inline constexpr std::uint16_t E131FirstUniverse = 1;
inline constexpr std::uint16_t E131LastUniverse = 63999;
inline constexpr std::size_t E131HeaderSize = 126; // up to and including the start code
inline constexpr std::size_t E131MaxSize = E131HeaderSize + Channels;
inline constexpr std::size_t E131SourceNameSize = 64;
inline constexpr std::uint8_t E131DefaultPriority = 100;

// Framing layer options.
inline constexpr std::uint8_t E131PreviewData = 0x80;
inline constexpr std::uint8_t E131StreamTerminated = 0x40;
inline constexpr std::uint8_t E131ForceSync = 0x20;

// The component identifier: a UUID that names one sender for as long as it exists.
using Cid = std::array<std::uint8_t, 16>;

struct E131Packet
{
    Cid cid{};
    std::string sourceName; // UTF-8, at most 64 bytes; cut at the first NUL when read
    std::uint8_t priority = E131DefaultPriority;
    std::uint16_t syncAddress = 0;
    std::uint8_t sequence = 0;
    std::uint8_t options = 0;
    std::uint16_t universe = E131FirstUniverse;
    std::uint8_t startCode = 0;
    std::size_t slotCount = 0; // 0..512
    Levels slotLevels{};       // beyond slotCount all zero
};

// Reads the layers' fixed fields, vectors and lengths; says nothing about universes,
// start codes or sequence numbers (E131Intake does).
Refusal ParseE131(const std::uint8_t* data, std::size_t size, E131Packet& out);
// A name longer than 63 bytes is cut so the field always ends in a NUL.
std::vector<std::uint8_t> BuildE131(const E131Packet& packet);

// 239.255.hi.lo: where a universe is multicast.
std::array<std::uint8_t, 4> E131MulticastAddress(std::uint16_t universe);

// A receiver of one universe: refuses what the standard tells receivers to refuse and keeps
// each source's last sequence number.
class E131Intake
{
public:
    enum class Result
    {
        Frame,       // levels() holds the packet's slots
        StreamEnded, // the source said goodbye; its data is not used
        Ignored,     // refusal() says why
    };

    explicit E131Intake(std::uint16_t universe = E131FirstUniverse) : m_universe(universe) {}
    void setUniverse(std::uint16_t universe);
    std::uint16_t universe() const { return m_universe; }

    Result take(const std::uint8_t* data, std::size_t size);
    Refusal refusal() const { return m_refusal; }
    const E131Packet& packet() const { return m_packet; }
    const Levels& levels() const { return m_packet.slotLevels; }

    // Sources are forgotten oldest first beyond this many, so random CIDs cannot grow us.
    static constexpr std::size_t MaxSources = 32;
    // (new - last) as a signed byte: newer when above 0; at -20 or below the source restarted.
    static bool SequenceIsNewer(std::uint8_t last, std::uint8_t next);

private:
    struct Source
    {
        Cid cid;
        std::uint8_t lastSequence;
        std::uint64_t lastUse;
    };
    Result ignore(Refusal why);
    Source* find(const Cid& cid);
    void forget(const Cid& cid);
    void remember(const Cid& cid, std::uint8_t sequence);

    std::uint16_t m_universe;
    E131Packet m_packet;
    Refusal m_refusal = Refusal::None;
    std::vector<Source> m_sources;
    std::uint64_t m_clock = 0;
};

// A sender: fixed source name, the caller's CID, a sequence number that counts every packet.
class E131Source
{
public:
    static constexpr std::string_view SourceName = "Vellmoor";

    E131Source(const Cid& cid, std::uint16_t universe) : m_cid(cid), m_universe(universe) {}
    void setUniverse(std::uint16_t universe) { m_universe = universe; }
    void setCid(const Cid& cid) { m_cid = cid; }
    std::uint16_t universe() const { return m_universe; }

    std::vector<std::uint8_t> next(const Levels& levels, std::uint8_t options = 0);

private:
    Cid m_cid;
    std::uint16_t m_universe;
    std::uint8_t m_sequence = 0;
};

} // namespace lightnet
