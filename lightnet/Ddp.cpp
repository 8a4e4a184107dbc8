#include "Ddp.h"

#include "Bytes.h"

#include <algorithm>

namespace lightnet {

namespace {

using namespace bytes;

constexpr std::size_t FlagsAt = 0;
constexpr std::size_t SequenceAt = 1;
constexpr std::size_t DataTypeAt = 2;
constexpr std::size_t DestinationAt = 3;
constexpr std::size_t OffsetAt = 4;
constexpr std::size_t LengthAt = 8;
constexpr std::size_t TimecodeAt = 10;
constexpr std::uint8_t SequenceMask = 0x0f;

} // namespace

Refusal ParseDdp(const std::uint8_t* data, std::size_t size, DdpPacket& out)
{
    if (size < DdpHeaderSize)
        return Refusal::Truncated;
    if (size > DdpLargestDatagram)
        return Refusal::Oversized;
    const std::uint8_t flags = data[FlagsAt];
    if ((flags & DdpVersionMask) != DdpVersion1)
        return Refusal::WrongVersion;
    const std::size_t header = DdpHeaderSize + ((flags & DdpTimecode) ? DdpTimecodeSize : 0);
    if (size < header)
        return Refusal::Truncated;
    const std::size_t length = be16(data + LengthAt);
    if (size < header + length)
        return Refusal::Truncated;
    out.flags = flags;
    out.sequence = data[SequenceAt] & SequenceMask;
    out.dataType = data[DataTypeAt];
    out.destination = data[DestinationAt];
    out.offset = be32(data + OffsetAt);
    out.timecode = (flags & DdpTimecode) ? be32(data + TimecodeAt) : 0;
    out.payload = std::span<const std::uint8_t>(data + header, length);
    return Refusal::None;
}

std::vector<std::uint8_t> BuildDdp(const DdpPacket& p)
{
    const std::size_t header = DdpHeaderSize + ((p.flags & DdpTimecode) ? DdpTimecodeSize : 0);
    const std::size_t length = std::min(p.payload.size(), DdpMaxData);
    std::vector<std::uint8_t> out(header + length, 0);
    out[FlagsAt] = static_cast<std::uint8_t>((p.flags & ~DdpVersionMask) | DdpVersion1);
    out[SequenceAt] = p.sequence & SequenceMask;
    out[DataTypeAt] = p.dataType;
    out[DestinationAt] = p.destination;
    putBe32(out, OffsetAt, p.offset);
    putBe16(out, LengthAt, static_cast<std::uint16_t>(length));
    if (p.flags & DdpTimecode)
        putBe32(out, TimecodeAt, p.timecode);
    std::copy_n(p.payload.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(header));
    return out;
}

DdpAssembler::Result DdpAssembler::ignore(Refusal why)
{
    m_refusal = why;
    return Result::Ignored;
}

void DdpAssembler::setSize(std::size_t bytes)
{
    m_bytes.assign(std::clamp<std::size_t>(bytes, 1, MaxBytes), 0);
    m_covered.assign(m_bytes.size(), false);
    m_coveredCount = 0;
    m_pushers.clear();
}

void DdpAssembler::reset()
{
    setSize(m_bytes.size());
}

Levels DdpAssembler::levels() const
{
    Levels out{};
    std::copy_n(m_bytes.begin(), std::min(m_bytes.size(), Channels), out.begin());
    return out;
}

DdpAssembler::Result DdpAssembler::take(const std::uint8_t* data, std::size_t size,
                                        std::uint64_t sender)
{
    DdpPacket p;
    if (const Refusal why = ParseDdp(data, size, p); why != Refusal::None)
        return ignore(why);
    if (p.flags & (DdpQuery | DdpReply | DdpStorage))
        return ignore(Refusal::NotData);
    if (p.destination != DdpDisplay && p.destination != DdpAllDevices)
        return ignore(Refusal::BadField);
    m_refusal = Refusal::None;

    // 64-bit, so an offset near 4 GiB cannot wrap into the frame.
    const std::uint64_t begin = p.offset;
    const std::uint64_t end = std::min<std::uint64_t>(begin + p.payload.size(), m_bytes.size());
    for (std::uint64_t i = begin; i < end; ++i) {
        m_bytes[i] = p.payload[i - begin];
        if (!m_covered[i]) {
            m_covered[i] = true;
            ++m_coveredCount;
        }
    }

    const bool push = (p.flags & DdpPush) != 0;
    const auto known = std::find(m_pushers.begin(), m_pushers.end(), sender);
    const bool pusher = push || known != m_pushers.end();
    if (push) {
        if (known != m_pushers.end())
            m_pushers.erase(known);
        else if (m_pushers.size() == MaxPushers)
            m_pushers.erase(m_pushers.begin());
        m_pushers.push_back(sender);
    }
    if (push || (!pusher && m_coveredCount == m_bytes.size())) {
        m_covered.assign(m_bytes.size(), false);
        m_coveredCount = 0;
        return Result::Frame;
    }
    return Result::Partial;
}

std::vector<std::uint8_t> DdpSource::next(const Levels& levels)
{
    m_sequence = static_cast<std::uint8_t>(m_sequence % 15 + 1);
    DdpPacket p;
    p.flags = DdpVersion1 | DdpPush;
    p.sequence = m_sequence;
    p.payload = levels;
    return BuildDdp(p);
}

std::vector<std::vector<std::uint8_t>> DdpSource::frame(std::span<const std::uint8_t> bytes,
                                                        std::uint8_t dataType)
{
    std::vector<std::vector<std::uint8_t>> packets;
    for (std::size_t at = 0; at < bytes.size(); at += DdpMaxData) {
        m_sequence = static_cast<std::uint8_t>(m_sequence % 15 + 1);
        DdpPacket p;
        const std::size_t length = std::min(DdpMaxData, bytes.size() - at);
        p.flags =
            static_cast<std::uint8_t>(DdpVersion1 | (at + length == bytes.size() ? DdpPush : 0));
        p.sequence = m_sequence;
        p.dataType = dataType;
        p.offset = static_cast<std::uint32_t>(at);
        p.payload = bytes.subspan(at, length);
        packets.push_back(BuildDdp(p));
    }
    return packets;
}

} // namespace lightnet
