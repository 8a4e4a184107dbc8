// Frames that span several universes, as the receivers gather them: the input is a stream of
// events (protocol, universe, levels, time) that go through the protocol's own packet
// writer and reader, as they would over the network, and then into the assembly.
//
// Layout: one byte for the number of universes (1..8), then events of
//   protocol (0 E1.31, 1 Art-Net, 2 DDP, 3 only the clock), universe, milliseconds since the
//   last event, length (two bytes, little-endian, % 513), that many levels (or what is left).
#include "FuzzSupport.h"

#include "ArtNet.h"
#include "Ddp.h"
#include "E131.h"
#include "UniverseAssembler.h"

#include <algorithm>
#include <numeric>

using namespace lightnet;

namespace {

class Stream
{
public:
    Stream(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    std::uint8_t byte() { return done() ? 0 : m_data[m_pos++]; }
    std::span<const std::uint8_t> bytes(std::size_t wanted)
    {
        const std::size_t length = std::min(wanted, m_size - std::min(m_pos, m_size));
        const std::span<const std::uint8_t> out(m_data + m_pos, length);
        m_pos += length;
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

constexpr std::uint16_t FirstUniverse = 1;    // E1.31 universe of the frame's first channel
constexpr std::uint16_t FirstPortAddress = 0; // Art-Net's

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Stream in(data, size);
    const std::size_t universes = in.byte() % 8 + 1;
    UniverseAssembler assembly(universes);
    DdpAssembler ddp(universes * Channels);
    E131Source e131({}, FirstUniverse);
    ArtDmxSource artnet(FirstPortAddress);
    std::int64_t now = 0;
    std::uint64_t taken = 0;

    while (!in.done()) {
        const std::uint8_t protocol = in.byte() % 4;
        const std::uint8_t universe = in.byte();
        now += in.byte();
        std::size_t length = in.byte();
        length = (length | std::size_t{in.byte()} << 8) % (Channels + 1);
        const auto levels = in.bytes(length);
        Levels sent{};
        std::copy(levels.begin(), levels.end(), sent.begin());

        const auto due = assembly.msUntilDue(now);
        FUZZ_CHECK(!due || (*due >= 0 && *due <= UniverseAssembler::LetGoMs));

        std::size_t index = universe;
        const std::uint8_t* received = nullptr;
        std::optional<int> sequence;
        E131Packet e131Packet;
        ArtDmx dmx;
        std::vector<std::uint8_t> packet;
        switch (protocol) {
        case 0:
            e131.setUniverse(static_cast<std::uint16_t>(FirstUniverse + universe));
            packet = e131.next(sent);
            FUZZ_CHECK(ParseE131(packet.data(), packet.size(), e131Packet) == Refusal::None);
            FUZZ_CHECK(e131Packet.slotLevels == sent);
            index = e131Packet.universe - FirstUniverse;
            received = e131Packet.slotLevels.data();
            sequence = e131Packet.sequence;
            break;
        case 1:
            artnet.setPortAddress(static_cast<std::uint16_t>(FirstPortAddress + universe));
            packet = artnet.next(sent);
            FUZZ_CHECK(ParseArtDmx(packet.data(), packet.size(), dmx) == Refusal::None);
            FUZZ_CHECK(dmx.data == sent);
            index = dmx.portAddress - FirstPortAddress;
            received = dmx.data.data();
            sequence = dmx.sequence; // runs over 1..255, counted here as if 0..255
            break;
        case 2: {
            // DDP places the universe by byte offset and completes at PUSH.
            DdpPacket p;
            p.flags = static_cast<std::uint8_t>(DdpVersion1 | (universe & 1 ? DdpPush : 0));
            p.offset = std::uint32_t{universe} * Channels;
            p.payload = levels;
            packet = BuildDdp(p);
            const auto result = ddp.take(packet.data(), packet.size());
            if (result == DdpAssembler::Result::Ignored)
                FUZZ_CHECK(levels.empty());
            FUZZ_CHECK(ddp.bytes().size() == universes * Channels);
            if (universe < universes && !levels.empty())
                FUZZ_CHECK(std::equal(levels.begin(), levels.end(),
                                      ddp.bytes().begin() + std::ptrdiff_t{universe} * 512));
            break;
        }
        default:
            if (assembly.poll(now))
                FUZZ_CHECK(!assembly.msUntilDue(now).has_value());
            break;
        }
        if (received) {
            const int frames = assembly.take(index, received, Channels, now, sequence);
            FUZZ_CHECK(frames >= 0 && frames <= 2);
            if (frames == 2)
                FUZZ_CHECK(assembly.earlierChannels().size() == universes * Channels);
            const bool frame = frames > 0;
            if (index >= universes) {
                FUZZ_CHECK(!frame);
            } else {
                ++taken;
                // The packet is in the frame it completed, unless it started the next one.
                if (frame && !assembly.msUntilDue(now))
                    FUZZ_CHECK(std::equal(sent.begin(), sent.end(),
                                          assembly.channels().begin() +
                                              static_cast<std::ptrdiff_t>(index * Channels)));
            }
        }
        FUZZ_CHECK(assembly.channels().size() == universes * Channels);
    }
    const auto arrivals = assembly.arrivals();
    FUZZ_CHECK(std::accumulate(arrivals.begin(), arrivals.end(), std::uint64_t{0}) == taken);
    // Whatever waits is out once its time is up.
    assembly.poll(now + UniverseAssembler::LetGoMs);
    FUZZ_CHECK(!assembly.msUntilDue(now + UniverseAssembler::LetGoMs).has_value());
    return 0;
}
