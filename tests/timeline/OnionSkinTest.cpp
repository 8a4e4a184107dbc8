// The onion skin's choice of frames and their tints, without a display.
#include "OnionSkin.h"
#include "Sequence.h"

#include <gtest/gtest.h>

namespace {

TEST(OnionSkin, NeighboursEachWayNearestFirstFadingWithDistance)
{
    const struct
    {
        int current, count, depth;
        std::vector<OnionSkin::Neighbour> expected;
    } cases[] = {
        {5, 10, 0, {}},
        {5, 10, 1, {{4, -1, 1}, {6, 1, 1}}},
        {5, 10, 2, {{4, -1, 1}, {6, 1, 1}, {3, -2, 0.5}, {7, 2, 0.5}}},
        {5,
         10,
         3,
         {{4, -1, 1},
          {6, 1, 1},
          {3, -2, 2.0 / 3},
          {7, 2, 2.0 / 3},
          {2, -3, 1.0 / 3},
          {8, 3, 1.0 / 3}}},
        // At the strip's ends only the frames that exist.
        {0, 10, 2, {{1, 1, 1}, {2, 2, 0.5}}},
        {9, 10, 3, {{8, -1, 1}, {7, -2, 2.0 / 3}, {6, -3, 1.0 / 3}}},
        {0, 1, 3, {}},
        // More than the menu offers is held to it.
        {5,
         10,
         7,
         {{4, -1, 1},
          {6, 1, 1},
          {3, -2, 2.0 / 3},
          {7, 2, 2.0 / 3},
          {2, -3, 1.0 / 3},
          {8, 3, 1.0 / 3}}},
    };
    for (const auto& c : cases) {
        const auto got = OnionSkin::neighbours(c.current, c.count, c.depth);
        ASSERT_EQ(got.size(), c.expected.size()) << c.current << " " << c.depth;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame, c.expected[i].frame) << c.current << " " << c.depth << " " << i;
            EXPECT_EQ(got[i].offset, c.expected[i].offset) << i;
            EXPECT_DOUBLE_EQ(got[i].weight, c.expected[i].weight) << i;
        }
    }
}

TEST(OnionSkin, EachCellTakesTheTintOfTheNearestFrameLitThere)
{
    // Seven frames, the current one 3; LED k is lit in frames listed for it.
    std::vector<Frame> frames(7);
    const auto light = [&](int frame, int led) {
        frames[static_cast<std::size_t>(frame)].cube[static_cast<std::size_t>(led)] = 1;
    };
    light(2, 0);              // one before
    light(0, 1);              // three before
    light(5, 2);              // two after
    light(1, 3), light(4, 3); // two before and one after: the one after is nearer
    light(2, 4), light(4, 4); // one each way: the one before wins a tie
    light(3, 5);              // the current frame's own: the grid draws it, not the skin
    light(6, 6);              // three after, beyond a depth of 2
    const Sequence s(std::move(frames));

    const auto tints = OnionSkin::tints(s, 3, 2);
    const std::uint32_t before1 = OnionSkin::tintFor(-1, 1);
    EXPECT_EQ(before1, LayerGrid::OnionSet | 150u << 16 | 150u << 8 | 200u)
        << "the nearest frame before keeps the grid's own onion tint";
    EXPECT_EQ(tints[0], before1);
    EXPECT_EQ(tints[1], 0u) << "three before, beyond the depth";
    EXPECT_EQ(tints[2], OnionSkin::tintFor(2, 0.5));
    EXPECT_EQ(tints[3], OnionSkin::tintFor(1, 1));
    EXPECT_EQ(tints[4], before1);
    EXPECT_EQ(tints[5], 0u);
    EXPECT_EQ(tints[6], 0u);
    EXPECT_EQ(tints[7], 0u);
    // Further frames fade toward the cells' grey; before and after differ.
    const auto channel = [](std::uint32_t tint, int shift) { return int(tint >> shift & 0xff); };
    EXPECT_LT(channel(OnionSkin::tintFor(-2, 0.5), 0), channel(before1, 0));
    EXPECT_GT(channel(OnionSkin::tintFor(-2, 0.5), 0), 128);
    EXPECT_NE(OnionSkin::tintFor(1, 1), before1);
    EXPECT_EQ(OnionSkin::tintFor(1, 0) & 0xffffff, 0x808080u);

    const auto deeper = OnionSkin::tints(s, 3, 3);
    EXPECT_EQ(deeper[1], OnionSkin::tintFor(-3, 1.0 / 3));
    EXPECT_EQ(deeper[6], OnionSkin::tintFor(3, 1.0 / 3));
    EXPECT_EQ(deeper[2], OnionSkin::tintFor(2, 2.0 / 3));
}

} // namespace
