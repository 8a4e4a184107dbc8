#include "ChannelMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

using namespace ChannelMap;

namespace {

struct Point
{
    int x, y, z;
};

int indexOf(Point p)
{
    return p.z * 64 + (7 - p.y) * 8 + p.x;
}

int& along(Point& p, Axis a)
{
    return a == Axis::X ? p.x : a == Axis::Y ? p.y : p.z;
}

// Walks a data line through the cube the way it is wired: from the first corner along the
// fastest axis; at the end of a line either turning back (zig-zag) or jumping back to the
// line's start, then one step along the middle axis; likewise for the planes.
std::vector<int> walk(std::uint8_t corner, std::array<Axis, 3> order, ZigZag zz)
{
    Point p{(corner & Right) ? 7 : 0, (corner & Top) ? 7 : 0, (corner & Back) ? 7 : 0};
    const int home[3] = {along(p, order[0]), along(p, order[1]), along(p, order[2])};
    int dir[3];
    for (int i = 0; i < 3; ++i)
        dir[i] = home[i] == 0 ? 1 : -1;
    const bool turnFast = zz == ZigZag::Fastest || zz == ZigZag::Both;
    const bool turnMiddle = zz == ZigZag::Middle || zz == ZigZag::Both;
    std::vector<int> out;
    for (int plane = 0; plane < 8; ++plane) {
        for (int line = 0; line < 8; ++line) {
            for (int led = 0; led < 8; ++led) {
                out.push_back(indexOf(p));
                if (led < 7)
                    along(p, order[0]) += dir[0];
            }
            if (turnFast)
                dir[0] = -dir[0];
            else
                along(p, order[0]) = home[0];
            if (line < 7)
                along(p, order[1]) += dir[1];
        }
        if (turnMiddle)
            dir[1] = -dir[1];
        else
            along(p, order[1]) = home[1];
        along(p, order[2]) += dir[2];
    }
    return out;
}

std::vector<Map> everyOrder()
{
    const std::array<Axis, 3> orders[] = {{Axis::X, Axis::Y, Axis::Z}, {Axis::X, Axis::Z, Axis::Y},
                                          {Axis::Y, Axis::X, Axis::Z}, {Axis::Y, Axis::Z, Axis::X},
                                          {Axis::Z, Axis::X, Axis::Y}, {Axis::Z, Axis::Y, Axis::X}};
    std::vector<Map> out;
    for (std::uint8_t corner = 0; corner < 8; ++corner)
        for (const auto& order : orders)
            for (ZigZag zz : {ZigZag::None, ZigZag::Fastest, ZigZag::Middle, ZigZag::Both}) {
                Map m;
                m.corner = corner;
                m.order = order;
                m.zigZag = zz;
                out.push_back(m);
            }
    return out;
}

} // namespace

TEST(ChannelMapOrder, EveryCornerOrderAndZigZagMatchesTheWiredWalk)
{
    const auto maps = everyOrder();
    ASSERT_EQ(maps.size(), 8u * 6 * 4);
    for (const Map& m : maps) {
        SCOPED_TRACE(m.words());
        ASSERT_TRUE(m.valid());
        const std::vector<int> expected = walk(m.corner, m.order, m.zigZag);
        for (int p = 0; p < Leds; ++p)
            ASSERT_EQ(m.ledAt(p), expected[static_cast<std::size_t>(p)]) << "position " << p;
        const auto positions = m.positions();
        for (int p = 0; p < Leds; ++p)
            ASSERT_EQ(positions[static_cast<std::size_t>(m.ledAt(p))], p);
    }
}

TEST(ChannelMapOrder, DefaultIsTodaysOrderAndFullSnakesAreContinuous)
{
    const Map today;
    for (int p = 0; p < Leds; ++p)
        ASSERT_EQ(today.ledAt(p), p);
    EXPECT_EQ(today.words(), "starts front-top-left, x fastest, then y, then z, from channel 1");
    EXPECT_EQ(presets().front().name, "Vellmoor order");
    EXPECT_EQ(presets().front().map, today);

    // Vertical strings from front-bottom-left: up the first string, down the next.
    const Map strings = presets()[1].map;
    EXPECT_EQ(presets()[1].name, "Vertical strings from front-bottom-left");
    const int firstLeds[][2] = {{0, 56}, {7, 0}, {8, 1}, {15, 57}, {63, 63}, {64, 127}};
    for (const auto& [position, led] : firstLeds)
        EXPECT_EQ(strings.ledAt(position), led) << position;

    // A preset is one wire: each LED is a neighbour of the one before.
    for (const Preset& preset : presets()) {
        if (preset.map == today)
            continue;
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(preset.map.ledAt(0) % 64 / 8, 7) << "starts at the bottom";
        for (int p = 1; p < Leds; ++p) {
            const int a = preset.map.ledAt(p - 1), b = preset.map.ledAt(p);
            const int distance = std::abs(a / 64 - b / 64) + std::abs(a / 8 % 8 - b / 8 % 8) +
                                 std::abs(a % 8 - b % 8);
            ASSERT_EQ(distance, 1) << "position " << p;
        }
    }
}

TEST(ChannelMapText, WordsAndOrderTextRoundTrip)
{
    Map m;
    ASSERT_TRUE(m.setOrderText("fbl-XYz"));
    m.channelsPerLed = 3;
    EXPECT_EQ(m.words(), "starts front-bottom-left, x fastest, then y, then z, zig-zag on x and "
                         "y, RGB from channel 1");
    ASSERT_TRUE(m.setOrderText("btr-zYx"));
    m.startChannel = 1025;
    EXPECT_EQ(m.words(),
              "starts back-top-right, z fastest, then y, then x, zig-zag on y, RGB from channel "
              "1025");

    std::set<std::string> texts;
    for (const Map& each : everyOrder()) {
        Map parsed;
        ASSERT_TRUE(parsed.setOrderText(each.orderText())) << each.orderText();
        EXPECT_EQ(parsed, each) << each.orderText();
        texts.insert(each.orderText());
    }
    EXPECT_EQ(texts.size(), 192u);

    const Map before = m;
    for (const char* bad : {"", "ftl", "ftl-xyzz", "ftlxyz1", "ftl-xxz", "ftl-xyZ", "xtl-xyz",
                            "fxl-xyz", "ftx-xyz", "ftl-abc", "FTL-xyz"}) {
        EXPECT_FALSE(m.setOrderText(bad)) << bad;
        EXPECT_EQ(m, before) << bad;
    }
}

TEST(ChannelMapChannels, RgbReceiveLightsWhenAnyChannelReachesTheThreshold)
{
    Map m;
    m.channelsPerLed = 3;
    m.startChannel = 5;
    struct Case
    {
        std::uint8_t r, g, b;
        bool lit;
    };
    const Case cases[] = {{0, 0, 0, false},   {127, 127, 127, false}, {128, 0, 0, true},
                          {0, 128, 0, true},  {0, 0, 128, true},      {255, 255, 255, true},
                          {127, 0, 200, true}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> channels(4 + 3 * Leds, 0);
        // LED at position 10, and a full channel before the map that must be ignored.
        channels[3] = 255;
        const std::size_t at = 4 + 3 * 10;
        channels[at] = c.r;
        channels[at + 1] = c.g;
        channels[at + 2] = c.b;
        std::uint8_t cube[Leds];
        m.receive(channels.data(), channels.size(), cube);
        int lit = 0;
        for (std::uint8_t v : cube)
            lit += v;
        EXPECT_EQ(lit, c.lit ? 1 : 0) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(cube[m.ledAt(10)], c.lit ? 1 : 0);
    }

    // An LED whose three channels are not all there stays dark.
    std::vector<std::uint8_t> shortFrame(4 + 3 * 11 + 2, 255);
    std::uint8_t cube[Leds];
    m.receive(shortFrame.data(), shortFrame.size(), cube);
    EXPECT_EQ(cube[m.ledAt(10)], 1);
    EXPECT_EQ(cube[m.ledAt(11)], 0);
}

TEST(ChannelMapChannels, SendWritesTheColourForLitLedsAndLeavesOtherChannels)
{
    struct Case
    {
        int perLed;
        Rgb colour;
        std::uint8_t lit[3];
    };
    const Case cases[] = {
        {1, {}, {255, 0, 0}}, {3, {}, {255, 255, 255}}, {3, {10, 200, 30}, {10, 200, 30}}};
    for (const Case& c : cases) {
        Map m;
        m.channelsPerLed = c.perLed;
        m.startChannel = 3;
        m.colour = c.colour;
        ASSERT_TRUE(m.setOrderText("fbr-YXz"));
        std::uint8_t cube[Leds] = {};
        cube[m.ledAt(0)] = 1;
        cube[m.ledAt(511)] = 1;
        std::vector<std::uint8_t> channels(static_cast<std::size_t>(m.lastChannel() + 2), 7);
        m.send(cube, channels.data(), channels.size());
        EXPECT_EQ(channels[0], 7);
        EXPECT_EQ(channels[1], 7);
        for (int i = 0; i < c.perLed; ++i) {
            EXPECT_EQ(channels[static_cast<std::size_t>(2 + i)], c.lit[i]);
            EXPECT_EQ(channels[static_cast<std::size_t>(2 + c.perLed + i)], 0);
            EXPECT_EQ(channels[static_cast<std::size_t>(2 + 511 * c.perLed + i)], c.lit[i]);
        }
        EXPECT_EQ(channels[static_cast<std::size_t>(m.lastChannel())], 7);
        EXPECT_EQ(channels[static_cast<std::size_t>(m.lastChannel() + 1)], 7);

        // And back again: send then receive keeps every LED.
        std::uint8_t back[Leds];
        m.receive(channels.data(), channels.size(), back);
        if (c.colour.r >= 128 || c.colour.g >= 128 || c.colour.b >= 128) {
            EXPECT_EQ(back[m.ledAt(0)], 1);
            EXPECT_EQ(back[m.ledAt(1)], 0);
        }
    }
}

TEST(ChannelMapChannels, ValidRefusesImpossibleMaps)
{
    Map m;
    EXPECT_TRUE(m.valid());
    Map bad = m;
    bad.startChannel = 0;
    EXPECT_FALSE(bad.valid());
    bad = m;
    bad.startChannel = MaxStartChannel + 1;
    EXPECT_FALSE(bad.valid());
    bad = m;
    bad.channelsPerLed = 2;
    EXPECT_FALSE(bad.valid());
    bad = m;
    bad.order = {Axis::X, Axis::X, Axis::Z};
    EXPECT_FALSE(bad.valid());
}

TEST(ChannelMap, HighestStartChannelIsValidWithOneAndThreeChannelsPerLed)
{
    for (const int perLed : {1, 3}) {
        ChannelMap::Map m;
        m.channelsPerLed = perLed;
        m.startChannel = ChannelMap::MaxStartChannel;
        EXPECT_TRUE(m.valid()) << perLed;
        EXPECT_EQ(m.lastChannel(), 65536 - 1 + 512 * perLed);
        m.startChannel = ChannelMap::MaxStartChannel + 1;
        EXPECT_FALSE(m.valid()) << perLed;
    }
    static_assert(ChannelMap::MaxStartChannel == 65536);
}
