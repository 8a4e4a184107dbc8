#include "UniverseAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    EXPECT_FALSE(feed(a, 2, 2, 100));
    EXPECT_FALSE(feed(a, 2, 0, 105));
    EXPECT_EQ(a.msUntilDue(105), 20);
    EXPECT_FALSE(a.poll(124));
    ASSERT_TRUE(a.poll(125));
    EXPECT_EQ(framesIn(a), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(a.incompleteFrames(), 1u);
    EXPECT_FALSE(a.msUntilDue(125).has_value());

    // Without a timer, the next packet after the time is up completes the waiting frame
    // without itself and starts the next one.
    EXPECT_FALSE(feed(a, 3, 0, 200));
    ASSERT_TRUE(feed(a, 4, 1, 240));
    EXPECT_EQ(framesIn(a), (std::vector<int>{3, 1, 2}));
    EXPECT_FALSE(feed(a, 4, 0, 241));
    ASSERT_TRUE(feed(a, 4, 2, 242));
    EXPECT_EQ(framesIn(a), (std::vector<int>{4, 4, 4}));
}

TEST(UniverseAssembler, NeverHeardUniverseIsDark)
{
    UniverseAssembler a(2);
    EXPECT_FALSE(feed(a, 1, 1, 0));
    ASSERT_TRUE(a.poll(25));
    EXPECT_EQ(framesIn(a), (std::vector<int>{-1, 1}));
}

TEST(UniverseAssembler, DuplicateBringsNewerLevelsButNoExtraFrame)
{
    UniverseAssembler a(3);
    EXPECT_FALSE(feed(a, 1, 0, 0));
    EXPECT_FALSE(feed(a, 2, 0, 1));
    EXPECT_FALSE(feed(a, 1, 1, 2));
    EXPECT_FALSE(feed(a, 3, 1, 3));
    // The wait runs from the first packet, not from the duplicate.
    EXPECT_EQ(a.msUntilDue(3), 22);
    ASSERT_TRUE(feed(a, 1, 2, 4));
    EXPECT_EQ(framesIn(a), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(a.arrivals(), (std::vector<std::uint64_t>{2, 2, 1}));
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
