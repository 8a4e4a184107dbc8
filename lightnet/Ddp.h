#pragma once

// DDP (Distributed Display Protocol): a 10-byte header (14 with a timecode) and raw bytes at
// an offset into the display's buffer. DdpAssembler gathers pieces into the cube's 512 bytes.

#include "Frames.h"
#include "Refusal.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lightnet {

inline constexpr std::uint16_t DdpPort = 4048;
inline constexpr std::size_t DdpHeaderSize = 10;
inline constexpr std::size_t DdpTimecodeSize = 4;
inline constexpr std::size_t DdpMaxData = 1440; // what fits one Ethernet frame
inline constexpr std::size_t DdpMaxSize = DdpHeaderSize + DdpTimecodeSize + DdpMaxData;
// Splitting at DdpMaxData is a sending convention; a receiver takes any length a UDP datagram
// over IPv4 holds.
inline constexpr std::size_t DdpLargestDatagram = 65507;

// Byte 0.
inline constexpr std::uint8_t DdpVersionMask = 0xc0;
inline constexpr std::uint8_t DdpVersion1 = 0x40;
inline constexpr std::uint8_t DdpTimecode = 0x10;
inline constexpr std::uint8_t DdpStorage = 0x08;
inline constexpr std::uint8_t DdpReply = 0x04;
inline constexpr std::uint8_t DdpQuery = 0x02;
inline constexpr std::uint8_t DdpPush = 0x01;
// Byte 2, bits 00TTTSSS: type TTT (1 RGB, 4 greyscale) and element size SSS (3: 8 bits).
// Greyscale: one byte per LED; RGB: three.
inline constexpr std::uint8_t DdpGreyscale8 = 0x23;
inline constexpr std::uint8_t DdpRgb8 = 0x0b;
// Byte 3.
inline constexpr std::uint8_t DdpDisplay = 1;
inline constexpr std::uint8_t DdpAllDevices = 255;

struct DdpPacket
{
    std::uint8_t flags = DdpVersion1;
    std::uint8_t sequence = 0; // 1..15, 0 when unused
    std::uint8_t dataType = DdpGreyscale8;
    std::uint8_t destination = DdpDisplay;
    std::uint32_t offset = 0;
    std::uint32_t timecode = 0;            // only with DdpTimecode in flags
    std::span<const std::uint8_t> payload; // points into the parsed bytes
};

// Version, lengths and timecode; says nothing about what the packet is for.
Refusal ParseDdp(const std::uint8_t* data, std::size_t size, DdpPacket& out);
// The length field comes from the payload, the header size from the timecode flag.
std::vector<std::uint8_t> BuildDdp(const DdpPacket& packet);

// Gathers data packets for the display into one frame. A frame is complete at PUSH; a sender
// that has never set PUSH completes it by covering all the frame's bytes (each sender is
// judged on its own: one that pushes does not make another's frames wait for PUSH). Bytes beyond
// the frame (512 unless set otherwise: an RGB cube or a late start channel needs more) are dropped,
// the rest of such a packet is kept.
class DdpAssembler
{
public:
    // The most a frame may hold: what a cube map can reach, well inside DDP's offsets.
    static constexpr std::size_t MaxBytes = 256 * Channels;

    enum class Result
    {
        Frame,   // bytes() holds the complete frame
        Partial, // taken, waiting for more
        Ignored, // refusal() says why
    };
    explicit DdpAssembler(std::size_t bytes = Channels) { setSize(bytes); }
    // 1..MaxBytes (clamped); starts afresh.
    void setSize(std::size_t bytes);
    std::size_t size() const { return m_bytes.size(); }
    // `sender` tells senders apart (their address and port, in any form); 0 for one sender.
    Result take(const std::uint8_t* data, std::size_t size, std::uint64_t sender = 0);
    Refusal refusal() const { return m_refusal; }
    // Senders remembered as ones that set PUSH, the oldest forgotten beyond this.
    static constexpr std::size_t MaxPushers = 32;
    // The frame's first 512 bytes.
    Levels levels() const;
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    void reset();

private:
    Result ignore(Refusal why);
    std::vector<std::uint8_t> m_bytes;
    std::vector<bool> m_covered;
    std::size_t m_coveredCount = 0;
    std::vector<std::uint64_t> m_pushers; // most recent last
    Refusal m_refusal = Refusal::None;
};

// The sender's side: the whole cube in one packet with PUSH; the sequence runs 1..15.
class DdpSource
{
public:
    std::vector<std::uint8_t> next(const Levels& levels);
    // A frame of any length as packets of at most DdpMaxData bytes by offset, PUSH on the
    // last; each packet takes the next sequence number. `dataType`: DdpRgb8 for RGB nodes.
    std::vector<std::vector<std::uint8_t>> frame(std::span<const std::uint8_t> bytes,
                                                 std::uint8_t dataType = DdpGreyscale8);

private:
    std::uint8_t m_sequence = 0;
};

} // namespace lightnet
