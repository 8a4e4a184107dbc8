#include "E131.h"

#include "Bytes.h"

#include <algorithm>
#include <cstring>

namespace lightnet {

namespace {

using namespace bytes;

// Field offsets of the data packet.
constexpr std::size_t PreambleAt = 0;
constexpr std::size_t PostambleAt = 2;
constexpr std::size_t IdentifierAt = 4;
constexpr std::size_t RootFlagsLengthAt = 16;
constexpr std::size_t RootVectorAt = 18;
constexpr std::size_t CidAt = 22;
constexpr std::size_t FramingFlagsLengthAt = 38;
constexpr std::size_t FramingVectorAt = 40;
constexpr std::size_t SourceNameAt = 44;
constexpr std::size_t PriorityAt = 108;
constexpr std::size_t SyncAddressAt = 109;
constexpr std::size_t SequenceAt = 111;
constexpr std::size_t OptionsAt = 112;
constexpr std::size_t UniverseAt = 113;
constexpr std::size_t DmpFlagsLengthAt = 115;
constexpr std::size_t DmpVectorAt = 117;
constexpr std::size_t AddressTypeAt = 118;
constexpr std::size_t FirstAddressAt = 119;
constexpr std::size_t AddressIncrementAt = 121;
constexpr std::size_t ValueCountAt = 123;
constexpr std::size_t StartCodeAt = 125;

constexpr std::uint16_t Preamble = 0x0010;
constexpr std::uint16_t Postamble = 0x0000;
constexpr std::uint8_t Identifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::uint32_t VectorRootData = 0x00000004;
constexpr std::uint32_t VectorRootExtended = 0x00000008; // synchronisation and discovery
constexpr std::uint32_t VectorFramingData = 0x00000002;
constexpr std::uint8_t VectorDmpSetProperty = 0x02;
constexpr std::uint8_t AddressAndDataType = 0xa1;
constexpr std::uint16_t AddressIncrement = 1;
constexpr std::uint16_t PduFlags = 0x7000;
constexpr std::int8_t RestartDistance = -20;

// Flags in the top nibble, the PDU's length from its own first byte to the packet's end.
bool pduLengthMatches(const std::uint8_t* data, std::size_t at, std::size_t size)
{
    const std::uint16_t word = be16(data + at);
    return (word & 0xf000) == PduFlags && (word & 0x0fff) == size - at;
}

} // namespace

Refusal ParseE131(const std::uint8_t* data, std::size_t size, E131Packet& out)
{
    if (size < E131HeaderSize)
        return Refusal::Truncated;
    if (size > E131MaxSize)
        return Refusal::Oversized;
    if (be16(data + PreambleAt) != Preamble || be16(data + PostambleAt) != Postamble ||
        std::memcmp(data + IdentifierAt, Identifier, sizeof Identifier) != 0)
        return Refusal::WrongIdentifier;
    const std::uint32_t rootVector = be32(data + RootVectorAt);
    if (rootVector == VectorRootExtended)
        return Refusal::NotData;
    if (rootVector != VectorRootData || be32(data + FramingVectorAt) != VectorFramingData ||
        data[DmpVectorAt] != VectorDmpSetProperty)
        return Refusal::WrongVector;
    if (!pduLengthMatches(data, RootFlagsLengthAt, size) ||
        !pduLengthMatches(data, FramingFlagsLengthAt, size) ||
        !pduLengthMatches(data, DmpFlagsLengthAt, size) ||
        be16(data + ValueCountAt) != size - StartCodeAt)
        return Refusal::BadLength;
    if (data[AddressTypeAt] != AddressAndDataType || be16(data + FirstAddressAt) != 0 ||
        be16(data + AddressIncrementAt) != AddressIncrement)
        return Refusal::BadField;

    std::copy_n(data + CidAt, out.cid.size(), out.cid.begin());
    const auto* name = reinterpret_cast<const char*>(data + SourceNameAt);
    out.sourceName.assign(name, strnlen(name, E131SourceNameSize));
    out.priority = data[PriorityAt];
    out.syncAddress = be16(data + SyncAddressAt);
    out.sequence = data[SequenceAt];
    out.options = data[OptionsAt];
    out.universe = be16(data + UniverseAt);
    out.startCode = data[StartCodeAt];
    out.slotCount = size - E131HeaderSize;
    out.slotLevels.fill(0);
    std::copy_n(data + E131HeaderSize, out.slotCount, out.slotLevels.begin());
    return Refusal::None;
}

std::vector<std::uint8_t> BuildE131(const E131Packet& p)
{
    const std::size_t slots = std::min(p.slotCount, Channels);
    const std::size_t size = E131HeaderSize + slots;
    std::vector<std::uint8_t> out(size, 0);
    putBe16(out, PreambleAt, Preamble);
    putBe16(out, PostambleAt, Postamble);
    std::copy(std::begin(Identifier), std::end(Identifier), out.begin() + IdentifierAt);
    putBe16(out, RootFlagsLengthAt,
            static_cast<std::uint16_t>(PduFlags | (size - RootFlagsLengthAt)));
    putBe32(out, RootVectorAt, VectorRootData);
    std::copy(p.cid.begin(), p.cid.end(), out.begin() + CidAt);
    putBe16(out, FramingFlagsLengthAt,
            static_cast<std::uint16_t>(PduFlags | (size - FramingFlagsLengthAt)));
    putBe32(out, FramingVectorAt, VectorFramingData);
    const std::size_t nameBytes = std::min(p.sourceName.size(), E131SourceNameSize - 1);
    std::copy_n(p.sourceName.begin(), nameBytes, out.begin() + SourceNameAt);
    out[PriorityAt] = p.priority;
    putBe16(out, SyncAddressAt, p.syncAddress);
    out[SequenceAt] = p.sequence;
    out[OptionsAt] = p.options;
    putBe16(out, UniverseAt, p.universe);
    putBe16(out, DmpFlagsLengthAt,
            static_cast<std::uint16_t>(PduFlags | (size - DmpFlagsLengthAt)));
    out[DmpVectorAt] = VectorDmpSetProperty;
    out[AddressTypeAt] = AddressAndDataType;
    putBe16(out, FirstAddressAt, 0);
    putBe16(out, AddressIncrementAt, AddressIncrement);
    putBe16(out, ValueCountAt, static_cast<std::uint16_t>(1 + slots));
    out[StartCodeAt] = p.startCode;
    std::copy_n(p.slotLevels.begin(), slots, out.begin() + E131HeaderSize);
    return out;
}

std::array<std::uint8_t, 4> E131MulticastAddress(std::uint16_t universe)
{
    return {239, 255, static_cast<std::uint8_t>(universe >> 8),
            static_cast<std::uint8_t>(universe & 0xff)};
}

void E131Intake::setUniverse(std::uint16_t universe)
{
    if (universe != m_universe) {
        m_sources.clear();
        m_control.reset();
    }
    m_universe = universe;
}

bool E131Intake::SequenceIsNewer(std::uint8_t last, std::uint8_t next)
{
    const auto difference = static_cast<std::int8_t>(static_cast<std::uint8_t>(next - last));
    return difference > 0 || difference <= RestartDistance;
}

E131Intake::Result E131Intake::ignore(Refusal why)
{
    m_refusal = why;
    return Result::Ignored;
}

E131Intake::Source* E131Intake::find(const Cid& cid)
{
    for (Source& s : m_sources)
        if (s.cid == cid)
            return &s;
    return nullptr;
}

const E131Intake::Source* E131Intake::inControl(std::int64_t nowMs) const
{
    if (!m_control)
        return nullptr;
    for (const Source& s : m_sources)
        if (s.cid == *m_control)
            return nowMs - s.lastHeardMs < SourceTimeoutMs ? &s : nullptr;
    return nullptr;
}

void E131Intake::forget(const Cid& cid)
{
    std::erase_if(m_sources, [&](const Source& s) { return s.cid == cid; });
    if (m_control == cid)
        m_control.reset();
}

void E131Intake::forgetSilent(std::int64_t nowMs)
{
    std::erase_if(m_sources,
                  [&](const Source& s) { return nowMs - s.lastHeardMs >= SourceTimeoutMs; });
    if (m_control && !find(*m_control))
        m_control.reset();
}

void E131Intake::remember(std::int64_t nowMs)
{
    Source* source = find(m_packet.cid);
    if (!source) {
        if (m_sources.size() >= MaxSources) {
            const auto leastRecent = std::min_element(
                m_sources.begin(), m_sources.end(),
                [](const Source& a, const Source& b) { return a.heardOrder < b.heardOrder; });
            if (m_control == leastRecent->cid)
                m_control.reset();
            m_sources.erase(leastRecent);
        }
        source = &m_sources.emplace_back();
        source->cid = m_packet.cid;
    }
    source->name = m_packet.sourceName;
    source->priority = m_packet.priority;
    source->lastSequence = m_packet.sequence;
    source->lastHeardMs = nowMs;
    source->heardOrder = ++m_heard;
}

E131Intake::Result E131Intake::take(const std::uint8_t* data, std::size_t size, std::int64_t nowMs)
{
    if (const Refusal why = ParseE131(data, size, m_packet); why != Refusal::None)
        return ignore(why);
    if (m_ownCid == m_packet.cid)
        return ignore(Refusal::OwnPacket);
    if (m_packet.universe != m_universe)
        return ignore(Refusal::WrongUniverse);
    if (m_packet.startCode != 0)
        return ignore(Refusal::WrongStartCode);
    if (m_packet.options & E131PreviewData)
        return ignore(Refusal::Preview);
    // Before the sequence test: a source back after the timeout may start at any number.
    forgetSilent(nowMs);
    if (const Source* known = find(m_packet.cid);
        known && !SequenceIsNewer(known->lastSequence, m_packet.sequence))
        return ignore(Refusal::OldSequence);
    m_refusal = Refusal::None;
    if (m_packet.options & E131StreamTerminated) {
        // The standard has receivers ignore the levels of a terminating packet; the next
        // stream from that source may start at any sequence number, and the next source in
        // priority takes over with its next packet.
        forget(m_packet.cid);
        return Result::StreamEnded;
    }
    remember(nowMs);
    // Every live source counts, also one whose packets are refused here: it takes over when
    // the one above it, or the equal one in control, times out or ends its stream.
    const std::uint8_t highest =
        std::max_element(m_sources.begin(), m_sources.end(), [](const Source& a, const Source& b) {
            return a.priority < b.priority;
        })->priority;
    if (m_packet.priority < highest) {
        // A source in control that lowers itself below another one gives up control.
        if (m_control == m_packet.cid)
            m_control.reset();
        return ignore(Refusal::LowerPriority);
    }
    // Among equals the standard leaves the choice open; taking the newest packet's source
    // would flip the cube between two live sources at their packet rate.
    if (m_control && *m_control != m_packet.cid)
        if (const Source* current = find(*m_control); current && current->priority == highest)
            return ignore(Refusal::NotInControl);
    m_control = m_packet.cid;
    return Result::Frame;
}

std::vector<std::uint8_t> E131Source::next(const Levels& levels, std::uint8_t options)
{
    E131Packet p;
    p.cid = m_cid;
    p.sourceName = std::string(SourceName);
    p.sequence = m_sequence++;
    p.options = options;
    p.universe = m_universe;
    p.slotCount = Channels;
    p.slotLevels = levels;
    return BuildE131(p);
}

} // namespace lightnet
