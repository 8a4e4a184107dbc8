#pragma once

// E1.31 (streaming ACN, ANSI E1.31-2016) data packets: the root, framing and DMP layers of
// one DMX universe. Plain functions of bytes; E131Intake adds a receiver's rules, E131Source
// a sender's.

#include "Frames.h"
#include "Refusal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// A receiver of one universe: refuses what the standard tells receivers to refuse, keeps each
// source's last sequence number and lets the live source of the highest priority through.
// Times are milliseconds on any steady clock, given by the caller, so the timeouts are tested
// without waiting.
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
    // Our own sender's CID: its packets are our output coming back, refused as OwnPacket.
    void setOwnCid(const std::optional<Cid>& cid) { m_ownCid = cid; }

    Result take(const std::uint8_t* data, std::size_t size, std::int64_t nowMs);
    Refusal refusal() const { return m_refusal; }
    const E131Packet& packet() const { return m_packet; }
    const Levels& levels() const { return m_packet.slotLevels; }

    struct Source
    {
        Cid cid;
        std::string name; // as the source sent it: untrusted, at most 64 bytes
        std::uint8_t priority;
        std::uint8_t lastSequence;
        std::int64_t lastHeardMs;
        std::uint64_t heardOrder; // larger: heard more recently
    };
    // The source whose frames are let through, while it is live; nullptr when none is.
    const Source* inControl(std::int64_t nowMs) const;
    std::size_t sourceCount() const { return m_sources.size(); }

    // The standard's network data loss timeout: a source silent this long is gone, its
    // sequence number and its priority with it.
    static constexpr std::int64_t SourceTimeoutMs = 2500;
    // Beyond this many sources the least recently heard is forgotten, so random CIDs cannot
    // grow us, and a source that keeps streaming keeps its sequence history.
    static constexpr std::size_t MaxSources = 32;
    // (new - last) as a signed byte: newer when above 0; at -20 or below the source restarted.
    static bool SequenceIsNewer(std::uint8_t last, std::uint8_t next);

private:
    Result ignore(Refusal why);
    Source* find(const Cid& cid);
    void forget(const Cid& cid);
    void forgetSilent(std::int64_t nowMs);
    void remember(std::int64_t nowMs);

    std::uint16_t m_universe;
    std::optional<Cid> m_ownCid;
    E131Packet m_packet;
    Refusal m_refusal = Refusal::None;
    std::vector<Source> m_sources;
    std::optional<Cid> m_control;
    std::uint64_t m_heard = 0;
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
