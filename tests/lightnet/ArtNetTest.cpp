#include "ArtNet.h"
#include "ArtPollReplyCheck.h"
#include "Golden.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lightnet;

namespace {

golden::Bytes pattern(std::size_t count)
{
    golden::Bytes data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

} // namespace

TEST(ArtNet, ReadsArtDmx)
{
    const golden::Bytes data = pattern(512);
    const golden::Bytes bytes = golden::artDmx(0x1234, data, 77, 2);
    ArtDmx dmx;
    ASSERT_EQ(ParseArtDmx(bytes.data(), bytes.size(), dmx), Refusal::None);
    EXPECT_EQ(dmx.portAddress, 0x1234); // Net 0x12, SubUni 0x34
    EXPECT_EQ(dmx.sequence, 77);
    EXPECT_EQ(dmx.physical, 2);
    ASSERT_EQ(dmx.length, 512u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dmx.data.begin()));

    // Fewer channels: the rest is dark; odd lengths are taken although senders should not.
    const golden::Bytes shorter = golden::artDmx(0, pattern(3));
    ASSERT_EQ(ParseArtDmx(shorter.data(), shorter.size(), dmx), Refusal::None);
    EXPECT_EQ(dmx.length, 3u);
    EXPECT_EQ(dmx.data[2], 17);
    EXPECT_EQ(dmx.data[3], 0);
}

TEST(ArtNet, BuildsArtDmx)
{
    ArtDmx dmx;
    dmx.portAddress = 0x7fff;
    dmx.sequence = 5;
    dmx.length = 512;
    const golden::Bytes data = pattern(512);
    std::copy(data.begin(), data.end(), dmx.data.begin());
    EXPECT_EQ(BuildArtDmx(dmx), golden::artDmx(0x7fff, data, 5));

    // The standard wants an even length: three channels go out as four.
    dmx.length = 3;
    dmx.portAddress = 1;
    golden::Bytes four = pattern(3);
    four.push_back(0);
    EXPECT_EQ(BuildArtDmx(dmx), golden::artDmx(1, four, 5));
}

TEST(ArtNet, RefusesBadPackets)
{
    struct Case
    {
        const char* what;
        golden::Bytes bytes;
        Refusal expected;
    };
    golden::Bytes badId = golden::artDmx(0, pattern(512));
    badId[0] = 'a';
    golden::Bytes shortData = golden::artDmx(0, pattern(512));
    shortData.resize(18 + 100);
    golden::Bytes zeroLength = golden::artDmx(0, {});
    golden::Bytes tooLong = golden::artDmx(0, pattern(512));
    golden::be16(tooLong, 16, 514);
    tooLong.resize(18 + 514);
    golden::Bytes lengthAbove512 = golden::artDmx(0, pattern(510));
    golden::be16(lengthAbove512, 16, 514);
    golden::Bytes otherOp = golden::artDmx(0, pattern(2));
    otherOp[9] = 0x51; // ArtNzs
    golden::Bytes headerOnly = golden::artDmx(0, pattern(2));
    headerOnly.resize(17);

    const Case cases[] = {
        {"ID", badId, Refusal::WrongIdentifier},
        {"ID only", golden::Bytes(badId.begin(), badId.begin() + 8), Refusal::Truncated},
        {"protocol version 13", golden::artDmx(0, pattern(512), 0, 0, 13), Refusal::WrongVersion},
        {"data shorter than Length", shortData, Refusal::Truncated},
        {"header cut", headerOnly, Refusal::Truncated},
        {"Length 0", zeroLength, Refusal::BadLength},
        {"Length above 512", lengthAbove512, Refusal::BadLength},
        {"larger than any ArtDmx", tooLong, Refusal::Oversized},
        {"other OpCode", otherOp, Refusal::WrongVector},
        {"other port-address", golden::artDmx(1, pattern(512)), Refusal::WrongUniverse},
    };
    ArtNetIntake intake(0);
    for (const Case& c : cases) {
        EXPECT_EQ(intake.take(c.bytes.data(), c.bytes.size()), ArtNetIntake::Result::Ignored)
            << c.what;
        EXPECT_EQ(intake.refusal(), c.expected) << c.what;
    }
    const golden::Bytes good = golden::artDmx(0, pattern(512));
    EXPECT_EQ(intake.take(good.data(), good.size()), ArtNetIntake::Result::Frame);
}

TEST(ArtNet, PollAndItsTargetRange)
{
    ArtNetIntake intake(300);
    struct Case
    {
        const char* what;
        golden::Bytes bytes;
        bool reply;
    };
    const Case cases[] = {
        {"plain 14-byte poll", golden::artPoll(), true},
        {"targeted, inside", golden::artPoll(true, 300, 300), true},
        {"targeted, range around", golden::artPoll(true, 400, 200), true},
        {"targeted, below", golden::artPoll(true, 299, 0), false},
        {"targeted, above", golden::artPoll(true, 1000, 301), false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(intake.take(c.bytes.data(), c.bytes.size()), ArtNetIntake::Result::Poll)
            << c.what;
        EXPECT_EQ(ArtPollWantsReply(intake.poll(), 300), c.reply) << c.what;
    }
    golden::Bytes cut = golden::artPoll();
    cut.resize(13);
    EXPECT_EQ(intake.take(cut.data(), cut.size()), ArtNetIntake::Result::Ignored);
    EXPECT_EQ(intake.refusal(), Refusal::Truncated);
}

TEST(ArtNet, PollReplyDescribesTheNode)
{
    ArtPollReplyInfo info;
    info.ip = {192, 168, 1, 20};
    info.mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    info.portAddress = 0x1234;
    info.count = 1;
    const auto reply = BuildArtPollReply(info);
    ExpectWellFormedArtPollReply(reply, 0x1234, info.ip);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(reply[201 + i], info.mac[i]) << "MAC byte " << i;
    EXPECT_EQ(reply[182], 0) << "no data yet";
    info.receiving = true;
    EXPECT_EQ(BuildArtPollReply(info)[182] & 0x80, 0x80) << "data being output";
}

TEST(ArtNet, SourceNumbersItsPacketsWithoutZero)
{
    ArtDmxSource source(0x0123);
    Levels levels{};
    levels[7] = 255;
    ArtNetIntake intake(0x0123);
    for (int n = 1; n <= 600; ++n) {
        const auto bytes = source.next(levels);
        ASSERT_EQ(intake.take(bytes.data(), bytes.size()), ArtNetIntake::Result::Frame);
        ASSERT_EQ(intake.dmx().sequence, (n - 1) % 255 + 1) << n;
    }
    EXPECT_EQ(intake.levels(), levels);
}
