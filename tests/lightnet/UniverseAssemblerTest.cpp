#include "UniverseAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace lightnet;

namespace {

// Universe i of frame f: every channel holds (f * 16 + i + 1), so a frame read back tells
// which frame each of its universes came from.
Levels mark(int frame, std::size_t universe)
{
    Levels l{};
    l.fill(static_cast<std::uint8_t>(frame * 16 + static_cast<int>(universe) + 1));
    return l;
}

// The frame number each universe of the last complete frame came from; -1 for a dark one.
std::vector<int> framesIn(const UniverseAssembler& a)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < a.universeCount(); ++i) {
        const std::uint8_t first = a.channels()[i * Channels];
        const bool uniform =
            std::all_of(a.channels().begin() + static_cast<long>(i * Channels),
                        a.channels().begin() + static_cast<long>((i + 1) * Channels),
                        [&](std::uint8_t c) { return c == first; });
        EXPECT_TRUE(uniform) << "universe " << i;
        out.push_back(first == 0 ? -1 : (first - 1 - static_cast<int>(i)) / 16);
    }
    return out;
}

bool feed(UniverseAssembler& a, int frame, std::size_t universe, std::int64_t now)
{
    const Levels l = mark(frame, universe);
    return a.take(universe, l.data(), l.size(), now);
}

} // namespace

TEST(UniverseAssembler, ThreeUniversesInAnyOrderMakeOneFrameAtTheLast)
{
    std::array<std::size_t, 3> order{0, 1, 2};
    UniverseAssembler a(3);
    int frame = 0;
    do {
        ++frame;
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        EXPECT_FALSE(feed(a, frame, order[0], frame * 25));
        EXPECT_FALSE(feed(a, frame, order[1], frame * 25 + 1));
        EXPECT_TRUE(feed(a, frame, order[2], frame * 25 + 2));
        EXPECT_EQ(framesIn(a), (std::vector<int>{frame, frame, frame}));
        EXPECT_FALSE(a.msUntilDue(frame * 25 + 2).has_value());
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(frame, 6);
    EXPECT_EQ(a.incompleteFrames(), 0u);
    EXPECT_EQ(a.arrivals(), (std::vector<std::uint64_t>{6, 6, 6}));
}

TEST(UniverseAssembler, AMissingUniverseDelaysTheFrameBy25MsWithTheNewestOfEach)
{
    UniverseAssembler a(3);
    // Frame 1 complete; frame 2 loses universe 1.
    for (std::size_t u : {0u, 1u, 2u})
        feed(a, 1, u, 0);
    EXPECT_FALSE(feed(a, 2, 2, 25));
    EXPECT_FALSE(feed(a, 2, 0, 30));
    EXPECT_EQ(a.msUntilDue(30), 20);
    EXPECT_FALSE(a.poll(49));
    ASSERT_TRUE(a.poll(50));
    EXPECT_EQ(framesIn(a), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(a.incompleteFrames(), 1u);
    EXPECT_FALSE(a.msUntilDue(50).has_value());

    // Without a timer, the next packet after the time is up completes the waiting frame
    // without itself and starts the next one.
    EXPECT_FALSE(feed(a, 3, 0, 55));
    EXPECT_FALSE(feed(a, 3, 2, 55));
    ASSERT_TRUE(feed(a, 4, 0, 85));
    EXPECT_EQ(framesIn(a), (std::vector<int>{3, 1, 3}));
    EXPECT_FALSE(feed(a, 4, 1, 86));
    ASSERT_TRUE(feed(a, 4, 2, 87));
    EXPECT_EQ(framesIn(a), (std::vector<int>{4, 4, 4}));
}

TEST(UniverseAssembler, NeverHeardUniverseIsDark)
{
    UniverseAssembler a(2);
    EXPECT_FALSE(feed(a, 1, 1, 0));
    ASSERT_TRUE(a.poll(25));
    EXPECT_EQ(framesIn(a), (std::vector<int>{-1, 1}));
}

TEST(UniverseAssembler, NextPacketOfAWaitingUniverseShowsTheWaitingFrameFirst)
{
    UniverseAssembler a(3);
    for (std::size_t u : {0u, 1u, 2u})
        feed(a, 0, u, 0);
    EXPECT_FALSE(feed(a, 1, 0, 25));
    EXPECT_FALSE(feed(a, 1, 1, 26));
    // Universe 0 again: frame 1 goes out as it is (universe 2 is late) before frame 2 takes
    // its place; it is not overwritten.
    ASSERT_EQ(feed(a, 2, 0, 35), 1);
    EXPECT_EQ(framesIn(a), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(a.msUntilDue(35), UniverseAssembler::WaitMs);
    EXPECT_FALSE(feed(a, 2, 1, 36));
    ASSERT_TRUE(feed(a, 2, 2, 37));
    EXPECT_EQ(framesIn(a), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(a.arrivals(), (std::vector<std::uint64_t>{3, 3, 2}));
    EXPECT_EQ(a.droppedFrames(), 0u);
    EXPECT_FALSE(a.poll(1000));
}

TEST(UniverseAssembler, StaleUniverseGoesDarkInsteadOfHoldingItsLastLevels)
{
    UniverseAssembler a(3);
    for (std::size_t u : {0u, 1u, 2u})
        feed(a, 1, u, 0);
    // Universe 2's sender stopped; the others go on.
    const std::int64_t before = UniverseAssembler::StaleMs - 1;
    feed(a, 2, 0, before);
    feed(a, 2, 1, before);
    EXPECT_FALSE(a.poll(before + UniverseAssembler::WaitMs - 1));
    ASSERT_TRUE(a.poll(before + UniverseAssembler::WaitMs));
    EXPECT_EQ(framesIn(a), (std::vector<int>{2, 2, -1}));
}

TEST(UniverseAssembler, ShortUniverseIsDarkBeyondItsLengthAndOutOfRangeIsIgnored)
{
    UniverseAssembler a(2);
    const std::uint8_t two[] = {200, 100};
    EXPECT_FALSE(a.take(5, two, 2, 0));
    EXPECT_FALSE(a.take(0, two, 2, 0));
    Levels full{};
    full.fill(9);
    EXPECT_TRUE(a.take(1, full.data(), full.size(), 0));
    const auto& c = a.channels();
    EXPECT_EQ(c.size(), 2 * Channels);
    EXPECT_EQ(c[0], 200);
    EXPECT_EQ(c[1], 100);
    EXPECT_EQ(std::count(c.begin() + 2, c.begin() + Channels, 0), long(Channels - 2));
    EXPECT_EQ(c[Channels], 9);
}

TEST(UniverseAssembler, OneUniverseIsAFramePerPacket)
{
    UniverseAssembler a(1);
    EXPECT_TRUE(feed(a, 1, 0, 0));
    EXPECT_TRUE(feed(a, 2, 0, 0));
    EXPECT_EQ(framesIn(a), (std::vector<int>{2}));
}

// Senders as they are met: three universes, universe 0 carrying the frame number; the sender
// numbers its packets per universe as E1.31 does (0..255), as Art-Net does (1..255, passed on
// as 0..254), or not at all.
namespace {

enum class Sends
{
    EveryUniverse, // every universe every frame
    OnlyChanged,   // universe 0 changes every frame; 1 and 2 never, resent every 900 ms
};
enum class Numbers
{
    E131,
    ArtNet,
    None,
};

struct Packet
{
    std::int64_t ms;
    std::size_t universe;
    int frame;
    std::optional<int> sequence;
};

constexpr int Unchanged = 200; // what universes 1 and 2 of an OnlyChanged sender hold
constexpr int FrameCount = 120;

std::vector<Packet> send(Sends sends, int framesPerSecond, Numbers numbers, int frames,
                         std::int64_t start = 0)
{
    std::vector<Packet> out;
    // Each universe's count starts elsewhere, as with separate senders' counters.
    std::array<int, 3> counter{7, 130, 251};
    std::array<std::int64_t, 3> lastSent{-100000, -100000, -100000};
    for (int f = 0; f < frames; ++f) {
        const std::int64_t ms = start + std::int64_t{f} * 1000 / framesPerSecond;
        for (std::size_t u = 0; u < 3; ++u) {
            const bool due = sends == Sends::EveryUniverse || u == 0 || ms - lastSent[u] >= 900;
            if (!due)
                continue;
            lastSent[u] = ms;
            std::optional<int> sequence;
            if (numbers == Numbers::E131)
                sequence = counter[u] = (counter[u] + 1) % 256;
            else if (numbers == Numbers::ArtNet)
                sequence = (counter[u] = counter[u] % 255 + 1) - 1;
            const int content = sends == Sends::OnlyChanged && u != 0 ? Unchanged : f;
            out.push_back({ms, u, content, sequence});
        }
    }
    return out;
}

Levels frameLevels(int frame)
{
    Levels l{};
    l[1] = static_cast<std::uint8_t>((frame + 1) >> 8);
    l[2] = static_cast<std::uint8_t>(frame + 1);
    return l;
}

// The frame each universe of a shown picture came from (-1: dark).
std::array<int, 3> shownFrames(const std::vector<std::uint8_t>& channels)
{
    std::array<int, 3> out{};
    for (std::size_t u = 0; u < 3; ++u)
        out[u] = (channels[u * Channels + 1] << 8 | channels[u * Channels + 2]) - 1;
    return out;
}

std::int64_t roundUp(std::int64_t ms, std::int64_t step)
{
    return (ms + step - 1) / step * step;
}

// Feeds the packets as the receiver does, with its timer firing when a frame is due (a packet
// arriving at the same millisecond comes first); returns every picture shown, in order. A
// program that gets to its events only every `batchMs` fires its timer at those times too,
// after reading what came.
std::vector<std::array<int, 3>> receive(UniverseAssembler& a, const std::vector<Packet>& packets,
                                        std::int64_t batchMs = 1)
{
    std::vector<std::array<int, 3>> shown;
    std::int64_t now = 0;
    for (const Packet& p : packets) {
        while (const auto due = a.msUntilDue(now)) {
            if (roundUp(now + *due, batchMs) >= p.ms)
                break;
            now = roundUp(now + *due, batchMs);
            if (a.poll(now))
                shown.push_back(shownFrames(a.channels()));
        }
        now = p.ms;
        const Levels levels = frameLevels(p.frame);
        const int frames = a.take(p.universe, levels.data(), levels.size(), now, p.sequence);
        if (frames == 2)
            shown.push_back(shownFrames(a.earlierChannels()));
        if (frames > 0)
            shown.push_back(shownFrames(a.channels()));
    }
    if (a.poll(now + UniverseAssembler::LetGoMs))
        shown.push_back(shownFrames(a.channels()));
    return shown;
}

} // namespace

TEST(UniverseAssembler, EveryFrameOfBothKindsOfSenderIsShownInOrder)
{
    for (const Sends sends : {Sends::EveryUniverse, Sends::OnlyChanged})
        for (const int rate : {40, 50})
            for (const Numbers numbers : {Numbers::E131, Numbers::ArtNet, Numbers::None}) {
                SCOPED_TRACE(testing::Message()
                             << (sends == Sends::EveryUniverse ? "every universe" : "only changed")
                             << " at " << rate << "/s, numbering " << static_cast<int>(numbers));
                UniverseAssembler a(3);
                if (numbers == Numbers::ArtNet)
                    a.setSequenceModulus(255);
                const auto shown = receive(a, send(sends, rate, numbers, FrameCount));
                ASSERT_EQ(shown.size(), std::size_t{FrameCount});
                for (int f = 0; f < FrameCount; ++f) {
                    const int other = sends == Sends::EveryUniverse ? f : Unchanged;
                    EXPECT_EQ(shown[static_cast<std::size_t>(f)],
                              (std::array<int, 3>{f, other, other}))
                        << "picture " << f;
                }
                EXPECT_EQ(a.droppedFrames(), 0u);
            }
}

namespace {

// 20,000 packets a second (20 a millisecond) of which runs are lost, as when the socket's
// buffer overflows while the program is busy. Ten frames at an easy pace come first, as a
// sender starts before the flood.
std::vector<Packet> flood(Numbers numbers)
{
    std::vector<Packet> packets = send(Sends::EveryUniverse, 40, numbers, 10);
    const auto flood = send(Sends::EveryUniverse, 20000 / 3, numbers, 3225, 300);
    std::uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1664525u + 1013904223u; };
    int keep = 0;
    for (std::size_t i = 0; i < flood.size(); ++i) {
        Packet p = flood[i];
        // Continue numbering from the warm-up; the sender's counters ran on.
        if (p.sequence) {
            const int modulus = numbers == Numbers::ArtNet ? 255 : 256;
            p.sequence = (*p.sequence + 10) % modulus;
        }
        p.frame = flood[i].frame + 10;
        // Each packet at its own time, so a frame may straddle a millisecond.
        p.ms = 300 + static_cast<std::int64_t>(i) / 20;
        // Unnumbered packets tell their frame only by order, so there a loss never spans
        // a whole frame: one packet at a time, the next two kept.
        const std::uint32_t r = next() >> 8;
        const bool unnumbered = numbers == Numbers::None;
        if (keep > 0) {
            --keep;
        } else if (r % 1000 < (unnumbered ? 150u : 5u)) {
            i += unnumbered ? 0 : r % 200;
            keep = unnumbered ? 2 : 0;
            continue;
        }
        packets.push_back(p);
    }
    return packets;
}

// How many pictures mix universes of different frames; each picture is later than the last.
int mixedIn(const std::vector<std::array<int, 3>>& shown)
{
    int last = -1;
    int mixed = 0;
    for (const auto& picture : shown) {
        mixed += picture[0] != picture[1] || picture[1] != picture[2];
        EXPECT_GT(picture[0], last);
        last = picture[0];
    }
    return mixed;
}

} // namespace

TEST(UniverseAssembler, FloodShowsFewerFramesButNeverMixedOnes)
{
    for (const Numbers numbers : {Numbers::E131, Numbers::ArtNet, Numbers::None}) {
        SCOPED_TRACE(static_cast<int>(numbers));
        UniverseAssembler a(3);
        if (numbers == Numbers::ArtNet)
            a.setSequenceModulus(255);
        const auto shown = receive(a, flood(numbers));
        ASSERT_GT(shown.size(), 500u);
        EXPECT_GT(a.droppedFrames(), 20u);
        EXPECT_EQ(mixedIn(shown), 0);
    }
}

TEST(UniverseAssembler, SilenceOfExactly2500MsEndsAUniverse)
{
    for (const std::int64_t last : {UniverseAssembler::StaleMs - 1, UniverseAssembler::StaleMs}) {
        UniverseAssembler a(2);
        for (std::size_t u : {0u, 1u})
            feed(a, 1, u, 0);
        // Universe 1 falls silent; universe 0 goes on every 25 ms and last at `last`.
        for (std::int64_t ms = 25; ms < last; ms += 25)
            feed(a, 2, 0, ms);
        a.poll(last);
        ASSERT_TRUE(feed(a, 3, 0, last)) << last;
        EXPECT_EQ(framesIn(a), (std::vector<int>{3, last < UniverseAssembler::StaleMs ? 1 : -1}))
            << "universe 1 silent for " << last << " ms";
    }
}

TEST(UniverseAssembler, ChangeOfTheUniverseCountDropsTheWaitingFrame)
{
    UniverseAssembler a(3);
    for (std::size_t u : {0u, 1u, 2u})
        feed(a, 1, u, 0);
    EXPECT_FALSE(feed(a, 2, 0, 25));
    ASSERT_TRUE(a.msUntilDue(25).has_value());
    a.setUniverseCount(2);
    EXPECT_FALSE(a.msUntilDue(25).has_value());
    EXPECT_FALSE(a.poll(1000));
    EXPECT_EQ(framesIn(a), (std::vector<int>{-1, -1}));
}

TEST(UniverseAssembler, ShortPacketAfterAFullOneLeavesTheRestAtZero)
{
    UniverseAssembler a(1);
    Levels full{};
    full.fill(77);
    ASSERT_TRUE(a.take(0, full.data(), full.size(), 0));
    const std::uint8_t three[] = {1, 2, 3};
    ASSERT_TRUE(a.take(0, three, 3, 25));
    EXPECT_EQ(a.channels()[2], 3);
    EXPECT_EQ(std::count(a.channels().begin() + 3, a.channels().end(), 0), long(Channels - 3));
}

TEST(UniverseAssembler, FloodReadLateInBatchesShowsNoMixedFrame)
{
    // A busy program reads the flood only every 30, 60 or 120 ms, everything that came in
    // between at once, and its timer fires no sooner. Whether a universe comes every frame is
    // then told by the frames it came with, not by when it was read.
    for (const std::int64_t batchMs : {30, 60, 120})
        for (const Numbers numbers : {Numbers::E131, Numbers::ArtNet, Numbers::None}) {
            SCOPED_TRACE(testing::Message()
                         << batchMs << " ms, numbering " << static_cast<int>(numbers));
            std::vector<Packet> packets = flood(numbers);
            for (Packet& p : packets)
                p.ms = roundUp(p.ms, batchMs);
            UniverseAssembler a(3);
            if (numbers == Numbers::ArtNet)
                a.setSequenceModulus(255);
            const auto shown = receive(a, packets, batchMs);
            ASSERT_GT(shown.size(), 500u);
            EXPECT_GT(a.droppedFrames(), 20u);
            const int mixed = mixedIn(shown);
            if (numbers != Numbers::None) {
                EXPECT_EQ(mixed, 0);
            } else {
                // Without numbers the order of arrival is all there is: a universe lost in
                // two frames in a row, with a read between them, leaves the second frame
                // looking whole but for a universe that then seems to have stopped. A few
                // such frames in a thousand remain (five here, of some 2,100 shown).
                EXPECT_LE(mixed * 200, static_cast<int>(shown.size()));
            }
        }
}
