#pragma once

// Art-Net 4: ArtDmx (levels of one port-address), ArtPoll (a controller looking for nodes)
// and the ArtPollReply a node answers with. Plain functions of bytes; ArtNetIntake sorts
// what a node receives.

#include "Frames.h"
#include "Refusal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lightnet {

inline constexpr std::uint16_t ArtNetPort = 6454; // 0x1936
inline constexpr std::uint16_t ArtNetProtocolVersion = 14;
inline constexpr std::uint16_t ArtNetMaxPortAddress = 0x7fff;
inline constexpr std::uint16_t OpPoll = 0x2000;
inline constexpr std::uint16_t OpPollReply = 0x2100;
inline constexpr std::uint16_t OpDmx = 0x5000;
inline constexpr std::size_t ArtDmxHeaderSize = 18;
inline constexpr std::size_t ArtDmxMaxSize = ArtDmxHeaderSize + Channels;
inline constexpr std::size_t ArtPollMinSize = 14;
inline constexpr std::size_t ArtPollReplySize = 239;

// Bytes 0..9, common to every Art-Net packet: the ID and the little-endian OpCode.
Refusal ParseArtNetOpCode(const std::uint8_t* data, std::size_t size, std::uint16_t& opCode);

struct ArtDmx
{
    std::uint8_t sequence = 0; // 0: the sender does not number its packets
    std::uint8_t physical = 0;
    std::uint16_t portAddress = 0; // 15 bits: Net, Sub-Net, Universe
    std::size_t length = 0;        // 1..512 channels
    Levels data{};                 // channels beyond length are zero
};

// Odd lengths are taken: the standard only asks senders for even ones.
Refusal ParseArtDmx(const std::uint8_t* data, std::size_t size, ArtDmx& out);
// An odd length is sent one channel longer (a zero), as the standard wants it even.
std::vector<std::uint8_t> BuildArtDmx(const ArtDmx& packet);

struct ArtPoll
{
    std::uint8_t flags = 0;
    std::uint8_t diagPriority = 0;
    bool targeted = false; // only nodes with a port-address in [targetBottom, targetTop] reply
    std::uint16_t targetTop = 0;
    std::uint16_t targetBottom = 0;
};

inline constexpr std::uint8_t ArtPollTargetedMode = 0x20;

Refusal ParseArtPoll(const std::uint8_t* data, std::size_t size, ArtPoll& out);
bool ArtPollWantsReply(const ArtPoll& poll, std::uint16_t portAddress);

// What a node tells about itself. Vellmoor is one node with one output port.
struct ArtPollReplyInfo
{
    std::array<std::uint8_t, 4> ip{};
    std::array<std::uint8_t, 6> mac{};
    std::uint16_t portAddress = 0;
    bool receiving = false;  // levels arrived lately: GoodOutput says "data transmitted"
    std::uint32_t count = 0; // replies sent so far, shown in the node report
};

inline constexpr const char* ArtShortName = "Vellmoor";
inline constexpr const char* ArtLongName = "Vellmoor LED cube 8x8x8";

std::vector<std::uint8_t> BuildArtPollReply(const ArtPollReplyInfo& info);

// A node listening to one port-address.
class ArtNetIntake
{
public:
    enum class Result
    {
        Frame,   // levels() holds the ArtDmx channels
        Poll,    // poll() holds the request; the caller decides whether to answer
        Ignored, // refusal() says why
    };

    explicit ArtNetIntake(std::uint16_t portAddress = 0) : m_portAddress(portAddress) {}
    void setPortAddress(std::uint16_t portAddress) { m_portAddress = portAddress; }
    std::uint16_t portAddress() const { return m_portAddress; }

    Result take(const std::uint8_t* data, std::size_t size);
    Refusal refusal() const { return m_refusal; }
    const ArtDmx& dmx() const { return m_dmx; }
    const Levels& levels() const { return m_dmx.data; }
    const ArtPoll& poll() const { return m_poll; }

private:
    Result ignore(Refusal why);

    std::uint16_t m_portAddress;
    Refusal m_refusal = Refusal::None;
    ArtDmx m_dmx;
    ArtPoll m_poll;
};

// The ArtDmx sender's side: the sequence runs 1..255 and never 0, which would switch
// re-ordering off at the receiver.
class ArtDmxSource
{
public:
    explicit ArtDmxSource(std::uint16_t portAddress) : m_portAddress(portAddress) {}
    void setPortAddress(std::uint16_t portAddress) { m_portAddress = portAddress; }
    std::uint16_t portAddress() const { return m_portAddress; }
    std::vector<std::uint8_t> next(const Levels& levels);

private:
    std::uint16_t m_portAddress;
    std::uint8_t m_sequence = 0;
};

} // namespace lightnet
