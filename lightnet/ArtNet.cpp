#include "ArtNet.h"

#include "Bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lightnet {

namespace {

using namespace bytes;

constexpr std::uint8_t Id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr std::size_t IdAt = 0;
constexpr std::size_t OpCodeAt = 8;
constexpr std::size_t ProtVerAt = 10;

// ArtDmx
constexpr std::size_t DmxSequenceAt = 12;
constexpr std::size_t DmxPhysicalAt = 13;
constexpr std::size_t DmxSubUniAt = 14;
constexpr std::size_t DmxNetAt = 15;
constexpr std::size_t DmxLengthAt = 16;

// ArtPoll
constexpr std::size_t PollFlagsAt = 12;
constexpr std::size_t PollDiagPriorityAt = 13;
constexpr std::size_t PollTargetTopAt = 14;
constexpr std::size_t PollTargetBottomAt = 16;

// ArtPollReply
constexpr std::size_t ReplyIpAt = 10;
constexpr std::size_t ReplyPortAt = 14;
constexpr std::size_t ReplyVersionAt = 16;
constexpr std::size_t ReplyNetSwitchAt = 18;
constexpr std::size_t ReplySubSwitchAt = 19;
constexpr std::size_t ReplyOemAt = 20;
constexpr std::size_t ReplyStatus1At = 23;
constexpr std::size_t ReplyEstaManAt = 24;
constexpr std::size_t ReplyShortNameAt = 26;
constexpr std::size_t ReplyLongNameAt = 44;
constexpr std::size_t ReplyNodeReportAt = 108;
constexpr std::size_t ReplyNumPortsAt = 172;
constexpr std::size_t ReplyPortTypesAt = 174;
constexpr std::size_t ReplyGoodInputAt = 178;
constexpr std::size_t ReplyGoodOutputAt = 182;
constexpr std::size_t ReplySwOutAt = 190;
constexpr std::size_t ReplyStyleAt = 200;
constexpr std::size_t ReplyMacAt = 201;
constexpr std::size_t ReplyBindIpAt = 207;
constexpr std::size_t ReplyBindIndexAt = 211;
constexpr std::size_t ReplyStatus2At = 212;
constexpr std::size_t ShortNameSize = 18;
constexpr std::size_t LongNameSize = 64;
constexpr std::size_t NodeReportSize = 64;

constexpr std::uint16_t FirmwareVersion = 0x0002;
constexpr std::uint16_t OemUnknown = 0x00ff;
constexpr std::uint8_t IndicatorsNormalLocallySet = 0xd0;
constexpr std::uint8_t PortOutputsDmx = 0x80;
constexpr std::uint8_t OutputTransmitting = 0x80;
constexpr std::uint8_t InputDisabled = 0x08;
constexpr std::uint8_t StyleNode = 0x00;
constexpr std::uint8_t Supports15BitPortAddress = 0x08;
constexpr std::uint16_t ReportPowerOk = 0x0001;

void putText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t field, const char* text)
{
    // Always NUL-terminated inside its field.
    const std::size_t n = std::min(std::strlen(text), field - 1);
    std::memcpy(out.data() + at, text, n);
}

std::vector<std::uint8_t> header(std::uint16_t opCode, std::size_t size)
{
    std::vector<std::uint8_t> out(size, 0);
    std::copy(std::begin(Id), std::end(Id), out.begin() + IdAt);
    putLe16(out, OpCodeAt, opCode);
    return out;
}

} // namespace

Refusal ParseArtNetOpCode(const std::uint8_t* data, std::size_t size, std::uint16_t& opCode)
{
    if (size < ProtVerAt)
        return Refusal::Truncated;
    if (std::memcmp(data + IdAt, Id, sizeof Id) != 0)
        return Refusal::WrongIdentifier;
    opCode = le16(data + OpCodeAt);
    return Refusal::None;
}

Refusal ParseArtDmx(const std::uint8_t* data, std::size_t size, ArtDmx& out)
{
    std::uint16_t opCode = 0;
    if (const Refusal why = ParseArtNetOpCode(data, size, opCode); why != Refusal::None)
        return why;
    if (opCode != OpDmx)
        return Refusal::WrongVector;
    if (size < ArtDmxHeaderSize)
        return Refusal::Truncated;
    if (size > ArtDmxMaxSize)
        return Refusal::Oversized;
    if (be16(data + ProtVerAt) < ArtNetProtocolVersion)
        return Refusal::WrongVersion;
    const std::size_t length = be16(data + DmxLengthAt);
    if (length == 0 || length > Channels)
        return Refusal::BadLength;
    if (size < ArtDmxHeaderSize + length)
        return Refusal::Truncated;
    out.sequence = data[DmxSequenceAt];
    out.physical = data[DmxPhysicalAt];
    out.portAddress =
        static_cast<std::uint16_t>(((data[DmxNetAt] & 0x7f) << 8) | data[DmxSubUniAt]);
    out.length = length;
    out.data.fill(0);
    std::copy_n(data + ArtDmxHeaderSize, length, out.data.begin());
    return Refusal::None;
}

std::vector<std::uint8_t> BuildArtDmx(const ArtDmx& p)
{
    const std::size_t length =
        std::min(Channels, std::max<std::size_t>(2, (p.length + 1) & ~std::size_t{1}));
    std::vector<std::uint8_t> out = header(OpDmx, ArtDmxHeaderSize + length);
    putBe16(out, ProtVerAt, ArtNetProtocolVersion);
    out[DmxSequenceAt] = p.sequence;
    out[DmxPhysicalAt] = p.physical;
    out[DmxSubUniAt] = static_cast<std::uint8_t>(p.portAddress & 0xff);
    out[DmxNetAt] = static_cast<std::uint8_t>((p.portAddress >> 8) & 0x7f);
    putBe16(out, DmxLengthAt, static_cast<std::uint16_t>(length));
    std::copy_n(p.data.begin(), std::min(p.length, length), out.begin() + ArtDmxHeaderSize);
    return out;
}

Refusal ParseArtPoll(const std::uint8_t* data, std::size_t size, ArtPoll& out)
{
    std::uint16_t opCode = 0;
    if (const Refusal why = ParseArtNetOpCode(data, size, opCode); why != Refusal::None)
        return why;
    if (opCode != OpPoll)
        return Refusal::WrongVector;
    if (size < ArtPollMinSize)
        return Refusal::Truncated;
    if (be16(data + ProtVerAt) < ArtNetProtocolVersion)
        return Refusal::WrongVersion;
    out.flags = data[PollFlagsAt];
    out.diagPriority = data[PollDiagPriorityAt];
    // Older controllers send the 14-byte form, which has no target range.
    out.targeted = (out.flags & ArtPollTargetedMode) && size >= PollTargetBottomAt + 2;
    out.targetTop = out.targeted ? be16(data + PollTargetTopAt) : 0;
    out.targetBottom = out.targeted ? be16(data + PollTargetBottomAt) : 0;
    return Refusal::None;
}

bool ArtPollWantsReply(const ArtPoll& poll, std::uint16_t portAddress)
{
    return !poll.targeted || (portAddress >= poll.targetBottom && portAddress <= poll.targetTop);
}

std::vector<std::uint8_t> BuildArtPollReply(const ArtPollReplyInfo& info)
{
    std::vector<std::uint8_t> out = header(OpPollReply, ArtPollReplySize);
    std::copy(info.ip.begin(), info.ip.end(), out.begin() + ReplyIpAt);
    putLe16(out, ReplyPortAt, ArtNetPort);
    putBe16(out, ReplyVersionAt, FirmwareVersion);
    out[ReplyNetSwitchAt] = static_cast<std::uint8_t>((info.portAddress >> 8) & 0x7f);
    out[ReplySubSwitchAt] = static_cast<std::uint8_t>((info.portAddress >> 4) & 0x0f);
    putBe16(out, ReplyOemAt, OemUnknown);
    out[ReplyStatus1At] = IndicatorsNormalLocallySet;
    putLe16(out, ReplyEstaManAt, 0);
    putText(out, ReplyShortNameAt, ShortNameSize, ArtShortName);
    putText(out, ReplyLongNameAt, LongNameSize, ArtLongName);
    char report[NodeReportSize];
    std::snprintf(report, sizeof report, "#%04x [%04u] Vellmoor ready", ReportPowerOk,
                  static_cast<unsigned>(info.count % 10000));
    putText(out, ReplyNodeReportAt, NodeReportSize, report);
    putBe16(out, ReplyNumPortsAt, 1);
    out[ReplyPortTypesAt] = PortOutputsDmx;
    out[ReplyGoodInputAt] = InputDisabled;
    out[ReplyGoodOutputAt] = info.receiving ? OutputTransmitting : 0;
    out[ReplySwOutAt] = static_cast<std::uint8_t>(info.portAddress & 0x0f);
    out[ReplyStyleAt] = StyleNode;
    std::copy(info.mac.begin(), info.mac.end(), out.begin() + ReplyMacAt);
    std::copy(info.ip.begin(), info.ip.end(), out.begin() + ReplyBindIpAt);
    out[ReplyBindIndexAt] = 1;
    out[ReplyStatus2At] = Supports15BitPortAddress;
    return out;
}

ArtNetIntake::Result ArtNetIntake::ignore(Refusal why)
{
    m_refusal = why;
    return Result::Ignored;
}

ArtNetIntake::Result ArtNetIntake::take(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t opCode = 0;
    if (const Refusal why = ParseArtNetOpCode(data, size, opCode); why != Refusal::None)
        return ignore(why);
    if (opCode == OpPoll) {
        if (const Refusal why = ParseArtPoll(data, size, m_poll); why != Refusal::None)
            return ignore(why);
        m_refusal = Refusal::None;
        return Result::Poll;
    }
    if (opCode != OpDmx)
        return ignore(Refusal::WrongVector);
    if (const Refusal why = ParseArtDmx(data, size, m_dmx); why != Refusal::None)
        return ignore(why);
    if (m_dmx.portAddress != m_portAddress)
        return ignore(Refusal::WrongUniverse);
    m_refusal = Refusal::None;
    return Result::Frame;
}

std::vector<std::uint8_t> ArtDmxSource::next(const Levels& levels)
{
    m_sequence = static_cast<std::uint8_t>(m_sequence % 255 + 1);
    ArtDmx p;
    p.sequence = m_sequence;
    p.portAddress = m_portAddress;
    p.length = Channels;
    p.data = levels;
    return BuildArtDmx(p);
}

} // namespace lightnet
