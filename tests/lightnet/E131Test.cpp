#include "E131.h"
#include "Golden.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace lightnet;

namespace {

golden::Bytes ramp(std::size_t count)
{
    golden::Bytes slots(count);
    std::iota(slots.begin(), slots.end(), std::uint8_t{1});
    return slots;
}

Refusal parse(const golden::Bytes& bytes)
{
    E131Packet p;
    return ParseE131(bytes.data(), bytes.size(), p);
}

E131Intake::Result feed(E131Intake& intake, const golden::E131Fields& f)
{
    const golden::Bytes bytes = golden::e131(f);
    return intake.take(bytes.data(), bytes.size());
}

} // namespace

TEST(E131, ReadsEveryFieldThatMatters)
{
    golden::E131Fields f;
    f.name = "xLights Show";
    f.priority = 150;
    f.syncAddress = 7;
    f.sequence = 200;
    f.options = E131ForceSync;
    f.universe = 0x1234;
    f.slotLevels = ramp(300);
    E131Packet p;
    ASSERT_EQ(ParseE131(golden::e131(f).data(), 126 + 300, p), Refusal::None);
    EXPECT_EQ(p.cid[0], 0x11);
    EXPECT_EQ(p.cid[15], 0x20);
    EXPECT_EQ(p.sourceName, "xLights Show");
    EXPECT_EQ(p.priority, 150);
    EXPECT_EQ(p.syncAddress, 7);
    EXPECT_EQ(p.sequence, 200);
    EXPECT_EQ(p.options, E131ForceSync);
    EXPECT_EQ(p.universe, 0x1234);
    EXPECT_EQ(p.startCode, 0);
    ASSERT_EQ(p.slotCount, 300u);
    EXPECT_EQ(p.slotLevels[0], 1);    // the first slot after the start code is channel 0
    EXPECT_EQ(p.slotLevels[299], 44); // (300 & 0xff)
    EXPECT_EQ(p.slotLevels[300], 0);  // beyond the packet: dark
}

TEST(E131, BuildsTheStandardsLayout)
{
    golden::E131Fields f;
    f.name = "Vellmoor";
    f.sequence = 9;
    f.universe = 63999;
    f.slotLevels = ramp(512);
    E131Packet p;
    for (std::size_t i = 0; i < 16; ++i)
        p.cid[i] = static_cast<std::uint8_t>(0x11 + i);
    p.sourceName = "Vellmoor";
    p.sequence = 9;
    p.universe = 63999;
    p.slotCount = 512;
    std::copy(f.slotLevels.begin(), f.slotLevels.end(), p.slotLevels.begin());
    EXPECT_EQ(BuildE131(p), golden::e131(f));

    // A name that fills the field is cut, so the field still ends in NUL.
    p.sourceName = std::string(80, 'n');
    const auto built = BuildE131(p);
    EXPECT_EQ(built[44 + 62], 'n');
    EXPECT_EQ(built[44 + 63], 0);
}

TEST(E131, RefusesMalformedPackets)
{
    struct Case
    {
        const char* what;
        std::function<void(golden::Bytes&)> spoil;
        Refusal expected;
    };
    const Case cases[] = {
        {"identifier", [](auto& p) { p[4] = 'B'; }, Refusal::WrongIdentifier},
        {"preamble", [](auto& p) { p[1] = 0x11; }, Refusal::WrongIdentifier},
        {"postamble", [](auto& p) { p[3] = 0x01; }, Refusal::WrongIdentifier},
        {"root vector", [](auto& p) { p[21] = 0x05; }, Refusal::WrongVector},
        {"sync/discovery root vector", [](auto& p) { p[21] = 0x08; }, Refusal::NotData},
        {"framing vector", [](auto& p) { p[43] = 0x03; }, Refusal::WrongVector},
        {"DMP vector", [](auto& p) { p[117] = 0x01; }, Refusal::WrongVector},
        {"root length", [](auto& p) { p[17] ^= 0x01; }, Refusal::BadLength},
        {"root flags", [](auto& p) { p[16] = static_cast<std::uint8_t>((p[16] & 0x0f) | 0x60); },
         Refusal::BadLength},
        {"framing length", [](auto& p) { p[39] ^= 0x02; }, Refusal::BadLength},
        {"DMP length", [](auto& p) { p[116] ^= 0x04; }, Refusal::BadLength},
        {"value count", [](auto& p) { p[124] ^= 0x01; }, Refusal::BadLength},
        {"one slot cut off", [](auto& p) { p.pop_back(); }, Refusal::BadLength},
        {"address type", [](auto& p) { p[118] = 0xa0; }, Refusal::BadField},
        {"first address", [](auto& p) { p[120] = 0x01; }, Refusal::BadField},
        {"address increment", [](auto& p) { p[122] = 0x02; }, Refusal::BadField},
        {"shorter than the header", [](auto& p) { p.resize(125); }, Refusal::Truncated},
        {"empty", [](auto& p) { p.clear(); }, Refusal::Truncated},
        {"longer than 512 slots", [](auto& p) { p.push_back(0); }, Refusal::Oversized},
    };
    const golden::Bytes good = golden::e131({});
    ASSERT_EQ(parse(good), Refusal::None);
    for (const Case& c : cases) {
        golden::Bytes bad = good;
        c.spoil(bad);
        EXPECT_EQ(parse(bad), c.expected) << c.what;
    }
}

TEST(E131, SequenceRuleOfTheStandard)
{
    struct Case
    {
        std::uint8_t last;
        std::uint8_t next;
        bool newer;
    };
    const Case cases[] = {
        {10, 11, true},   {10, 10, false}, {10, 9, false},   {10, 247, false}, // -19
        {10, 246, true},                                     // -20: the source restarted
        {255, 0, true},                                      // wraps
        {0, 237, false},  {0, 236, true},  {100, 227, true}, // +127
        {100, 228, true},                                    // -128
    };
    for (const Case& c : cases)
        EXPECT_EQ(E131Intake::SequenceIsNewer(c.last, c.next), c.newer)
            << int(c.last) << " -> " << int(c.next);
}

TEST(E131, IntakeKeepsTheReceiversRules)
{
    E131Intake intake(5);
    golden::E131Fields a;
    a.universe = 5;
    a.slotLevels = ramp(512);
    a.sequence = 10;
    ASSERT_EQ(feed(intake, a), E131Intake::Result::Frame);
    EXPECT_EQ(intake.levels()[0], 1);

    struct Case
    {
        const char* what;
        std::function<void(golden::E131Fields&)> change;
        Refusal expected;
    };
    const Case refused[] = {
        {"other universe", [](auto& f) { f.universe = 6; }, Refusal::WrongUniverse},
        {"start code", [](auto& f) { f.startCode = 0xdd; }, Refusal::WrongStartCode},
        {"preview", [](auto& f) { f.options = E131PreviewData; }, Refusal::Preview},
        {"same sequence", [](auto& f) { f.sequence = 10; }, Refusal::OldSequence},
        {"older sequence", [](auto& f) { f.sequence = 1; }, Refusal::OldSequence},
    };
    for (const Case& c : refused) {
        golden::E131Fields f = a;
        f.sequence = 11;
        c.change(f);
        EXPECT_EQ(feed(intake, f), E131Intake::Result::Ignored) << c.what;
        EXPECT_EQ(intake.refusal(), c.expected) << c.what;
    }

    // Sequence numbers belong to their source: another CID starts its own count.
    golden::E131Fields b = a;
    b.cidFirst = 0x80;
    b.sequence = 3;
    EXPECT_EQ(feed(intake, b), E131Intake::Result::Frame);

    // A short packet lights only what it carries.
    a.sequence = 11;
    a.slotLevels = golden::Bytes(10, 255);
    ASSERT_EQ(feed(intake, a), E131Intake::Result::Frame);
    EXPECT_EQ(intake.levels()[9], 255);
    EXPECT_EQ(intake.levels()[10], 0);
}

TEST(E131, StreamTerminatedEndsTheSource)
{
    E131Intake intake(1);
    golden::E131Fields f;
    f.sequence = 50;
    f.slotLevels = golden::Bytes(512, 255);
    ASSERT_EQ(feed(intake, f), E131Intake::Result::Frame);

    f.sequence = 51;
    f.options = E131StreamTerminated;
    f.slotLevels = golden::Bytes(512, 0);
    EXPECT_EQ(feed(intake, f), E131Intake::Result::StreamEnded);

    // Without the goodbye, 0 after 51 would be an old number; the new stream is taken.
    f.sequence = 0;
    f.options = 0;
    EXPECT_EQ(feed(intake, f), E131Intake::Result::Frame);
}

TEST(E131, ManySourcesStayBounded)
{
    E131Intake intake(1);
    golden::E131Fields f;
    for (int source = 0; source < 200; ++source) {
        f.cidFirst = static_cast<std::uint8_t>(source);
        f.sequence = 40;
        ASSERT_EQ(feed(intake, f), E131Intake::Result::Frame);
    }
    // The newest sources are still known.
    f.sequence = 39;
    EXPECT_EQ(feed(intake, f), E131Intake::Result::Ignored);
}

TEST(E131, MulticastAddressOfAUniverse)
{
    using A = std::array<std::uint8_t, 4>;
    EXPECT_EQ(E131MulticastAddress(1), (A{239, 255, 0, 1}));
    EXPECT_EQ(E131MulticastAddress(256), (A{239, 255, 1, 0}));
    EXPECT_EQ(E131MulticastAddress(63999), (A{239, 255, 249, 255}));
}

TEST(E131, SourceNamesItselfAndCountsItsPackets)
{
    Cid cid{};
    cid[0] = 0xab;
    cid[15] = 0xcd;
    E131Source source(cid, 42);
    Levels levels{};
    levels[511] = 255;
    E131Intake intake(42);
    for (int n = 0; n < 300; ++n) {
        const auto bytes = source.next(levels);
        ASSERT_EQ(bytes.size(), 638u);
        ASSERT_EQ(intake.take(bytes.data(), bytes.size()), E131Intake::Result::Frame) << n;
        EXPECT_EQ(intake.packet().sequence, n % 256);
    }
    EXPECT_EQ(intake.packet().sourceName, "Vellmoor");
    EXPECT_EQ(intake.packet().cid, cid);
    EXPECT_EQ(intake.packet().priority, 100);
    EXPECT_EQ(intake.levels(), levels);
}
