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

E131Intake::Result feed(E131Intake& intake, const golden::E131Fields& f, std::int64_t nowMs = 0)
{
    const golden::Bytes bytes = golden::e131(f);
    return intake.take(bytes.data(), bytes.size(), nowMs);
}

Cid cidOf(const golden::E131Fields& f)
{
    Cid cid{};
    for (std::size_t i = 0; i < cid.size(); ++i)
        cid[i] = static_cast<std::uint8_t>(f.cidFirst + i);
    return cid;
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

    // Sequence numbers belong to their source: another CID starts its own count. Its 3 is no
    // old number; it is refused only because the first source, of the same priority, is in
    // control.
    golden::E131Fields b = a;
    b.cidFirst = 0x80;
    b.sequence = 3;
    EXPECT_EQ(feed(intake, b), E131Intake::Result::Ignored);
    EXPECT_EQ(intake.refusal(), Refusal::NotInControl);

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
        // Of the same priority, each is refused while another is in control, and known; one
        // in control that is forgotten as the least recently heard leaves control to the next.
        const E131Intake::Result result = feed(intake, f);
        if (result != E131Intake::Result::Frame) {
            ASSERT_EQ(result, E131Intake::Result::Ignored) << source;
            ASSERT_EQ(intake.refusal(), Refusal::NotInControl) << source;
        }
        ASSERT_LE(intake.sourceCount(), E131Intake::MaxSources);
    }
    EXPECT_EQ(intake.sourceCount(), E131Intake::MaxSources);
    // The newest sources are still known.
    f.sequence = 39;
    EXPECT_EQ(feed(intake, f), E131Intake::Result::Ignored);
    EXPECT_EQ(intake.refusal(), Refusal::OldSequence);
}

// A sender that stops after sequence 14 and starts again at 0, as a show program does when it
// is restarted: after the standard's 2.5 s without packets that is a new stream, whose first
// packets are not "old"; within the 2.5 s it is still the same one.
TEST(E131, ASourceSilentForTheTimeoutStartsAfresh)
{
    struct Case
    {
        std::int64_t pauseMs;
        int taken; // of the 12 packets after the pause
    };
    const Case cases[] = {{1000, 0}, {2499, 0}, {2500, 12}, {600000, 12}};
    for (const Case& c : cases) {
        E131Intake intake(1);
        golden::E131Fields f;
        std::int64_t now = 5000;
        for (int n = 0; n <= 14; ++n, now += 25) {
            f.sequence = static_cast<std::uint8_t>(n);
            ASSERT_EQ(feed(intake, f, now), E131Intake::Result::Frame);
        }
        now += c.pauseMs - 25;
        int taken = 0;
        for (int n = 0; n < 12; ++n) {
            f.sequence = static_cast<std::uint8_t>(n);
            taken += feed(intake, f, now) == E131Intake::Result::Frame;
        }
        EXPECT_EQ(taken, c.taken) << "after " << c.pauseMs << " ms";
    }
}

// Sources on one universe as a show with a backup console has them, step by step in time: the
// live source of the highest priority is shown, among equals the newest frame; a source that
// times out or says goodbye hands over to the next at once.
TEST(E131, TheHighestPriorityLiveSourceIsInControl)
{
    using R = E131Intake::Result;
    struct Step
    {
        const char* what;
        std::int64_t atMs;
        char source; // 'M' main, 'B' backup, '-' no packet: only a look at the time
        std::uint8_t priority;
        std::uint8_t options;
        R expected;
        char control; // the source in control afterwards, 0 for none
        Refusal refused = Refusal::LowerPriority; // why, when Ignored
    };
    const Step steps[] = {
        {"backup alone", 0, 'B', 100, 0, R::Frame, 'B'},
        {"main above it takes over at once", 10, 'M', 150, 0, R::Frame, 'M'},
        {"backup below is refused", 20, 'B', 100, 0, R::Ignored, 'M'},
        {"main goes on", 30, 'M', 150, 0, R::Frame, 'M'},
        {"equal priority: main keeps control", 40, 'B', 150, 0, R::Ignored, 'M',
         Refusal::NotInControl},
        {"main goes on at equal priority", 50, 'M', 150, 0, R::Frame, 'M'},
        {"backup back below", 60, 'B', 100, 0, R::Ignored, 'M'},
        {"main silent for 2490 ms: still live", 2540, 'B', 100, 0, R::Ignored, 'M'},
        {"main silent for 2500 ms: backup takes over", 2550, 'B', 100, 0, R::Frame, 'B'},
        {"main returns", 2560, 'M', 150, 0, R::Frame, 'M'},
        {"main ends its stream", 2570, 'M', 150, E131StreamTerminated, R::StreamEnded, 0},
        {"backup takes over at once", 2580, 'B', 100, 0, R::Frame, 'B'},
        {"main returns below the backup", 2590, 'M', 50, 0, R::Ignored, 'B'},
        {"main raises its priority", 2600, 'M', 120, 0, R::Frame, 'M'},
        {"main lowers it again: backup is above", 2610, 'M', 80, 0, R::Ignored, 0},
        {"backup in control", 2620, 'B', 100, 0, R::Frame, 'B'},
        {"backup silent for 2490 ms", 5110, '-', 0, 0, R::Ignored, 'B'},
        {"backup silent for 2500 ms: nobody", 5120, '-', 0, 0, R::Ignored, 0},
    };
    E131Intake intake(1);
    golden::E131Fields main;
    main.cidFirst = 0x10;
    main.name = "Main Console";
    golden::E131Fields backup;
    backup.cidFirst = 0x40;
    backup.name = "Backup";
    for (const Step& s : steps) {
        if (s.source != '-') {
            golden::E131Fields& f = s.source == 'M' ? main : backup;
            ++f.sequence;
            f.priority = s.priority;
            f.options = s.options;
            f.slotLevels[0] = static_cast<std::uint8_t>(s.source);
            const R result = feed(intake, f, s.atMs);
            EXPECT_EQ(result, s.expected) << s.what;
            if (result == R::Frame) {
                EXPECT_EQ(intake.levels()[0], s.source) << s.what;
            }
            if (s.expected == R::Ignored) {
                EXPECT_EQ(intake.refusal(), s.refused) << s.what;
            }
        }
        const E131Intake::Source* control = intake.inControl(s.atMs);
        if (s.control == 0 || !control) {
            EXPECT_EQ(control != nullptr, s.control != 0) << s.what;
            continue;
        }
        const golden::E131Fields& expected = s.control == 'M' ? main : backup;
        EXPECT_EQ(control->cid, cidOf(expected)) << s.what;
        EXPECT_EQ(control->name, expected.name) << s.what;
    }
}

// Send and Receive of E1.31 on one machine: our own packets are refused as such, and they do
// not count as a source, so they hold back nobody else's.
TEST(E131, OurOwnCidIsNotTakenBack)
{
    E131Intake intake(1);
    golden::E131Fields own;
    own.cidFirst = 0x60;
    own.priority = 200;
    intake.setOwnCid(cidOf(own));
    golden::E131Fields other;
    other.cidFirst = 0x70;
    other.priority = 100;
    for (int n = 1; n <= 3; ++n) {
        own.sequence = other.sequence = static_cast<std::uint8_t>(n);
        EXPECT_EQ(feed(intake, own, n), E131Intake::Result::Ignored);
        EXPECT_EQ(intake.refusal(), Refusal::OwnPacket);
        EXPECT_EQ(feed(intake, other, n), E131Intake::Result::Frame);
    }
    EXPECT_EQ(intake.sourceCount(), 1u);
    // Our goodbye is ours too: it ends nobody's stream.
    own.options = E131StreamTerminated;
    EXPECT_EQ(feed(intake, own, 4), E131Intake::Result::Ignored);
}

// Beyond MaxSources one source keeps streaming while others appear once each: the streaming
// one keeps its sequence history throughout; the least recently heard are the ones forgotten.
TEST(E131, ManySourcesForgetTheLeastRecentlyHeard)
{
    E131Intake intake(1);
    golden::E131Fields streaming;
    streaming.cidFirst = 0xa0;
    streaming.sequence = 1;
    ASSERT_EQ(feed(intake, streaming), E131Intake::Result::Frame);
    constexpr int Others = static_cast<int>(E131Intake::MaxSources) + 8;
    golden::E131Fields once;
    once.sequence = 50;
    for (int i = 0; i < Others; ++i) {
        once.cidFirst = static_cast<std::uint8_t>(i);
        // Heard, and refused: the streaming source of the same priority is in control.
        ASSERT_EQ(feed(intake, once), E131Intake::Result::Ignored) << i;
        EXPECT_EQ(intake.refusal(), Refusal::NotInControl) << i;
        // Its last number again must still be old, then the next one is taken.
        EXPECT_EQ(feed(intake, streaming), E131Intake::Result::Ignored) << "after source " << i;
        EXPECT_EQ(intake.refusal(), Refusal::OldSequence) << "after source " << i;
        ++streaming.sequence;
        ASSERT_EQ(feed(intake, streaming), E131Intake::Result::Frame) << i;
    }
    EXPECT_EQ(intake.sourceCount(), E131Intake::MaxSources);
    // The once-heard sources that came last are known, the first ones forgotten. Asked from
    // the most recent back, so an answer does not push out the next one asked.
    for (int i = Others - 1; i >= 0; --i) {
        once.cidFirst = static_cast<std::uint8_t>(i);
        const bool known = i >= Others - static_cast<int>(E131Intake::MaxSources - 1);
        EXPECT_EQ(feed(intake, once), E131Intake::Result::Ignored) << "source " << i;
        EXPECT_EQ(intake.refusal(), known ? Refusal::OldSequence : Refusal::NotInControl)
            << "source " << i;
    }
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
        ASSERT_EQ(intake.take(bytes.data(), bytes.size(), n), E131Intake::Result::Frame) << n;
        EXPECT_EQ(intake.packet().sequence, n % 256);
    }
    EXPECT_EQ(intake.packet().sourceName, "Vellmoor");
    EXPECT_EQ(intake.packet().cid, cid);
    EXPECT_EQ(intake.packet().priority, 100);
    EXPECT_EQ(intake.levels(), levels);
}

// Two live sources of the same priority, their packets interleaved as two consoles send them:
// the one in control stays so, the other never flips the cube, until the first ends its
// stream or falls silent for the standard's 2.5 s; then the second takes over at its next
// packet, and keeps control when the first comes back.
TEST(E131, AtEqualPriorityTheSourceInControlKeepsIt)
{
    enum class End
    {
        Terminates,
        FallsSilent,
    };
    for (const End end : {End::Terminates, End::FallsSilent}) {
        const char* what = end == End::Terminates ? "first terminates" : "first falls silent";
        E131Intake intake(1);
        golden::E131Fields first;
        first.cidFirst = 0x10;
        golden::E131Fields second;
        second.cidFirst = 0x40;
        std::int64_t now = 1000;
        auto send = [&](golden::E131Fields& f, std::uint8_t options = 0) {
            ++f.sequence;
            f.options = options;
            f.slotLevels[0] = f.cidFirst;
            return feed(intake, f, now);
        };
        ASSERT_EQ(send(first), E131Intake::Result::Frame) << what;
        // 3 s of both at 40 packets a second each, the second 5 ms after the first.
        for (int n = 0; n < 120; ++n) {
            now += 20;
            ASSERT_EQ(send(first), E131Intake::Result::Frame) << what << ", packet " << n;
            EXPECT_EQ(intake.levels()[0], 0x10) << what;
            now += 5;
            ASSERT_EQ(send(second), E131Intake::Result::Ignored) << what << ", packet " << n;
            EXPECT_EQ(intake.refusal(), Refusal::NotInControl) << what;
            ASSERT_NE(intake.inControl(now), nullptr);
            EXPECT_EQ(intake.inControl(now)->cid, cidOf(first)) << what;
        }
        const std::int64_t firstLast = now - 5;
        if (end == End::Terminates) {
            ASSERT_EQ(send(first, E131StreamTerminated), E131Intake::Result::StreamEnded);
            now += 1;
            EXPECT_EQ(send(second), E131Intake::Result::Frame) << what;
        } else {
            // The second goes on alone; it is refused until the first's 2.5 s are up.
            int refused = 0;
            while (send(second) == E131Intake::Result::Ignored) {
                ++refused;
                ASSERT_LT(refused, 1000) << what;
                now += 5;
            }
            EXPECT_EQ(now, firstLast + E131Intake::SourceTimeoutMs) << what;
        }
        EXPECT_EQ(intake.levels()[0], 0x40) << what;
        ASSERT_NE(intake.inControl(now), nullptr);
        EXPECT_EQ(intake.inControl(now)->cid, cidOf(second)) << what;
        // The first back, at the same priority: now it waits.
        now += 10;
        first.sequence = 0;
        EXPECT_EQ(send(first), E131Intake::Result::Ignored) << what;
        EXPECT_EQ(intake.refusal(), Refusal::NotInControl) << what;
        now += 10;
        EXPECT_EQ(send(second), E131Intake::Result::Frame) << what;
    }
}
