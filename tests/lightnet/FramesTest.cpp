#include "Frames.h"
#include "ArtNet.h"
#include "Ddp.h"
#include "E131.h"
#include "FrameMailbox.h"
#include "PacketRate.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace lightnet;

namespace {

// Frame number n in the first sixteen LEDs, so the order of frames can be read back.
LedFrame numbered(int n)
{
    LedFrame f{};
    for (int bit = 0; bit < 16; ++bit)
        f[static_cast<std::size_t>(bit)] = (n >> bit) & 1;
    f[511] = 1;
    return f;
}

int numberOf(const LedFrame& f)
{
    int n = 0;
    for (int bit = 0; bit < 16; ++bit)
        n |= f[static_cast<std::size_t>(bit)] << bit;
    return n;
}

} // namespace

TEST(Frames, ChannelIIsLedIAndHalfLevelLights)
{
    Levels levels{};
    const std::pair<std::size_t, std::uint8_t> cases[] = {{0, 128},   {1, 127}, {63, 255}, {64, 1},
                                                          {200, 200}, {510, 0}, {511, 129}};
    for (auto [channel, level] : cases)
        levels[channel] = level;
    const LedFrame leds = LedsFromLevels(levels);
    for (auto [channel, level] : cases)
        EXPECT_EQ(leds[channel], level >= 128 ? 1 : 0) << "channel " << channel;

    LedFrame in{};
    in[3] = 1;
    in[448] = 7; // project files call any nonzero byte lit
    const Levels out = LevelsFromLeds(in);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[448], 255);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 510);
}

TEST(FrameMailbox, OnlyTheNewestWaits)
{
    FrameMailbox box;
    EXPECT_FALSE(box.take());
    for (int n = 1; n <= 3; ++n)
        box.put(numbered(n));
    const auto first = box.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(numberOf(*first), 3);
    EXPECT_FALSE(box.take()) << "a taken frame comes out once";
    EXPECT_EQ(box.replaced(), 2u);
    box.put(numbered(4));
    EXPECT_TRUE(box.waiting());
    box.clear();
    EXPECT_FALSE(box.take());
}

TEST(FrameMailbox, AFastProducerNeverHandsOutAnOlderFrame)
{
    constexpr int Frames = 20000;
    FrameMailbox box;
    std::thread producer([&] {
        for (int n = 1; n <= Frames; ++n)
            box.put(numbered(n));
    });
    int last = 0;
    int taken = 0;
    while (last != Frames) {
        if (const auto frame = box.take()) {
            const int n = numberOf(*frame);
            ASSERT_GT(n, last);
            last = n;
            ++taken;
        }
    }
    producer.join();
    EXPECT_FALSE(box.take());
    EXPECT_EQ(box.replaced() + static_cast<std::uint64_t>(taken), std::uint64_t{Frames});
}

TEST(PacketRate, CountsTheLastSecond)
{
    PacketRate rate;
    EXPECT_EQ(rate.perSecond(0), 0);
    for (int ms = 0; ms < 500; ms += 10)
        rate.add(1000 + ms); // 50 packets in half a second
    struct Case
    {
        std::int64_t now;
        int expected;
    };
    const Case cases[] = {{1499, 50}, {1999, 50}, {2050, 40}, {2450, 0}, {100000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(rate.perSecond(c.now), c.expected) << c.now;

    // A slot reused a second later starts from zero.
    rate.add(101000);
    EXPECT_EQ(rate.perSecond(101000), 1);
}

// Every reader takes any bytes: spoiled and cut copies of valid packets, so the random bytes
// reach past the identifiers. Run under the sanitizer build, this finds reads out of bounds.
TEST(Readers, SurviveSpoiledPackets)
{
    std::mt19937 random(2024);
    const Levels full{};
    Cid cid{};
    E131Source e131(cid, 1);
    ArtDmxSource artDmx(0);
    DdpSource ddp;
    ArtPollReplyInfo info;
    const std::vector<std::uint8_t> seeds[] = {e131.next(full), artDmx.next(full), ddp.next(full),
                                               BuildArtPollReply(info)};
    E131Intake e131Intake(1);
    ArtNetIntake artIntake(0);
    DdpAssembler assembler;
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> bytes = seeds[random() % std::size(seeds)];
        for (int flips = static_cast<int>(random() % 4); flips >= 0; --flips)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        bytes.resize(random() % (bytes.size() + 40));
        e131Intake.take(bytes.data(), bytes.size(), round);
        artIntake.take(bytes.data(), bytes.size());
        assembler.take(bytes.data(), bytes.size());
    }
    // Still taking packets afterwards: a source no spoiled packet can have named, once the
    // sources the spoiled packets named have timed out (one of them may hold control).
    Cid other{};
    other.fill(0xee);
    const auto fresh = E131Source(other, 1).next(full);
    EXPECT_EQ(e131Intake.take(fresh.data(), fresh.size(), 20000 + E131Intake::SourceTimeoutMs),
              E131Intake::Result::Frame);
}
