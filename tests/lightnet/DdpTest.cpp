#include "Ddp.h"
#include "Golden.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lightnet;

namespace {

golden::Bytes pattern(std::size_t count, std::uint8_t seed)
{
    golden::Bytes data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return data;
}

constexpr std::uint8_t V1 = 0x40;
constexpr std::uint8_t Push = 0x01;

} // namespace

TEST(Ddp, ReadsTheHeaderWithAndWithoutTimecode)
{
    const golden::Bytes data = pattern(100, 1);
    DdpPacket p;
    const golden::Bytes plain = golden::ddp(V1 | Push, 7, 300, data);
    ASSERT_EQ(ParseDdp(plain.data(), plain.size(), p), Refusal::None);
    EXPECT_EQ(p.flags, V1 | Push);
    EXPECT_EQ(p.sequence, 7);
    EXPECT_EQ(p.dataType, 0x23);
    EXPECT_EQ(p.destination, 1);
    EXPECT_EQ(p.offset, 300u);
    ASSERT_EQ(p.payload.size(), 100u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), p.payload.begin()));

    const golden::Bytes timed = golden::ddp(V1 | 0x10, 2, 0, data, 1, 0x0b, 0xa1b2c3d4);
    ASSERT_EQ(ParseDdp(timed.data(), timed.size(), p), Refusal::None);
    EXPECT_EQ(p.timecode, 0xa1b2c3d4u);
    EXPECT_EQ(p.dataType, 0x0b);
    ASSERT_EQ(p.payload.size(), 100u);
    EXPECT_EQ(p.payload[0], data[0]) << "data starts after the timecode";
}

TEST(Ddp, BuildsTheHeader)
{
    const golden::Bytes data = pattern(512, 9);
    DdpPacket p;
    p.flags = V1 | Push;
    p.sequence = 15;
    p.offset = 0x01020304;
    p.payload = data;
    EXPECT_EQ(BuildDdp(p), golden::ddp(V1 | Push, 15, 0x01020304, data));
    p.flags = V1 | 0x10;
    p.timecode = 0x0badf00d;
    EXPECT_EQ(BuildDdp(p), golden::ddp(V1 | 0x10, 15, 0x01020304, data, 1, 0x23, 0x0badf00d));
}

TEST(Ddp, RefusesBadPackets)
{
    struct Case
    {
        const char* what;
        golden::Bytes bytes;
        Refusal expected;
    };
    golden::Bytes lengthBeyond = golden::ddp(V1 | Push, 1, 0, pattern(100, 0));
    lengthBeyond.resize(60);
    golden::Bytes timecodeCut = golden::ddp(V1 | 0x10, 1, 0, {});
    timecodeCut.resize(12);
    const Case cases[] = {
        {"version 2", golden::ddp(0x80 | Push, 1, 0, pattern(10, 0)), Refusal::WrongVersion},
        {"version 0", golden::ddp(Push, 1, 0, pattern(10, 0)), Refusal::WrongVersion},
        {"shorter than the header", golden::Bytes(9, V1), Refusal::Truncated},
        {"data shorter than its length", lengthBeyond, Refusal::Truncated},
        {"timecode cut off", timecodeCut, Refusal::Truncated},
        {"larger than any UDP datagram", golden::ddp(V1, 1, 0, pattern(65535, 0)),
         Refusal::Oversized},
        {"query", golden::ddp(V1 | 0x02, 1, 0, {}, 251), Refusal::NotData},
        {"reply", golden::ddp(V1 | 0x04, 1, 0, pattern(10, 0)), Refusal::NotData},
        {"storage", golden::ddp(V1 | 0x08, 1, 0, pattern(10, 0)), Refusal::NotData},
        {"JSON config destination", golden::ddp(V1 | Push, 1, 0, pattern(10, 0), 250),
         Refusal::BadField},
    };
    DdpAssembler assembler;
    for (const Case& c : cases) {
        EXPECT_EQ(assembler.take(c.bytes.data(), c.bytes.size()), DdpAssembler::Result::Ignored)
            << c.what;
        EXPECT_EQ(assembler.refusal(), c.expected) << c.what;
    }
}

TEST(Ddp, FramesFromPieces)
{
    struct Piece
    {
        std::uint32_t offset;
        std::size_t length;
        bool push;
        DdpAssembler::Result expected;
    };
    using R = DdpAssembler::Result;
    struct Case
    {
        const char* what;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"three pieces, PUSH on the last",
         {{0, 200, false, R::Partial}, {200, 200, false, R::Partial}, {400, 112, true, R::Frame}}},
        {"never PUSH: complete when all 512 bytes are in",
         {{0, 256, false, R::Partial},
          {256, 256, false, R::Frame},
          {256, 256, false, R::Partial},
          {0, 256, false, R::Frame}}},
        {"never PUSH, overlapping and out of order",
         {{300, 212, false, R::Partial}, {0, 100, false, R::Partial}, {50, 300, false, R::Frame}}},
        {"once PUSH was seen, only PUSH completes",
         {{0, 512, true, R::Frame}, {0, 512, false, R::Partial}, {0, 0, true, R::Frame}}},
        {"a larger model: bytes beyond 512 are dropped",
         {{0, 1440, false, R::Frame},
          {1440, 1440, false, R::Partial},
          {0xfffffff0u, 100, true, R::Frame}}},
    };
    for (const Case& c : cases) {
        DdpAssembler assembler;
        Levels expected{};
        std::uint8_t seed = 1;
        for (const Piece& piece : c.pieces) {
            const golden::Bytes data = pattern(piece.length, seed++);
            for (std::uint64_t i = piece.offset; i < piece.offset + piece.length && i < 512; ++i)
                expected[i] = data[i - piece.offset];
            const golden::Bytes bytes = golden::ddp(
                static_cast<std::uint8_t>(V1 | (piece.push ? Push : 0)), 1, piece.offset, data);
            ASSERT_EQ(assembler.take(bytes.data(), bytes.size()), piece.expected)
                << c.what << ", piece at " << piece.offset;
            EXPECT_EQ(assembler.levels(), expected) << c.what << ", piece at " << piece.offset;
        }
    }
}

TEST(Ddp, SourceSendsTheWholeCubeWithPush)
{
    DdpSource source;
    Levels levels{};
    levels[0] = 255;
    levels[511] = 255;
    for (int n = 1; n <= 40; ++n) {
        const auto bytes = source.next(levels);
        ASSERT_EQ(bytes.size(), 10u + 512u);
        DdpAssembler fresh;
        ASSERT_EQ(fresh.take(bytes.data(), bytes.size()), DdpAssembler::Result::Frame);
        EXPECT_EQ(fresh.levels(), levels);
        EXPECT_EQ(bytes[0], V1 | Push);
        EXPECT_EQ(bytes[1], (n - 1) % 15 + 1) << n;
    }
}

TEST(Ddp, FrameLongerThanOnePacketGoesByOffsetAndAssemblesAtPush)
{
    // An RGB cube: 1536 bytes, more than one packet holds.
    std::vector<std::uint8_t> frame(3 * Channels);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7 + 1);
    DdpSource source;
    const auto packets = source.frame(frame);
    ASSERT_EQ(packets.size(), 2u);
    DdpAssembler assembler(frame.size());
    DdpPacket first;
    ASSERT_EQ(ParseDdp(packets[0].data(), packets[0].size(), first), Refusal::None);
    EXPECT_EQ(first.payload.size(), DdpMaxData);
    EXPECT_EQ(first.flags & DdpPush, 0);
    EXPECT_EQ(assembler.take(packets[0].data(), packets[0].size()), DdpAssembler::Result::Partial);
    EXPECT_EQ(assembler.take(packets[1].data(), packets[1].size()), DdpAssembler::Result::Frame);
    EXPECT_EQ(assembler.bytes(), frame);
    // The first 512 bytes are what a one-universe reader sees.
    EXPECT_EQ(assembler.levels()[511], frame[511]);
}

TEST(Ddp, OnePacketLongerThanTheSendingSplitIsAFrame)
{
    // 1536 data bytes in one datagram: the 1440-byte split is only how senders keep to one
    // Ethernet frame.
    const golden::Bytes data = pattern(3 * Channels, 5);
    const golden::Bytes packet = golden::ddp(V1 | Push, 1, 0, data);
    DdpAssembler assembler(data.size());
    ASSERT_EQ(assembler.take(packet.data(), packet.size()), DdpAssembler::Result::Frame)
        << RefusalText(assembler.refusal());
    EXPECT_EQ(assembler.bytes(), std::vector<std::uint8_t>(data.begin(), data.end()));
}

TEST(Ddp, PushIsJudgedPerSender)
{
    DdpAssembler assembler(Channels);
    const golden::Bytes pushed = golden::ddp(V1 | Push, 1, 0, pattern(Channels, 1));
    const golden::Bytes whole = golden::ddp(V1, 1, 0, pattern(Channels, 2));
    constexpr std::uint64_t A = 1, B = 2;
    EXPECT_EQ(assembler.take(pushed.data(), pushed.size(), A), DdpAssembler::Result::Frame);
    // B never sets PUSH: covering the frame completes it, whatever A does.
    EXPECT_EQ(assembler.take(whole.data(), whole.size(), B), DdpAssembler::Result::Frame);
    // A, once known to push, waits for PUSH.
    EXPECT_EQ(assembler.take(whole.data(), whole.size(), A), DdpAssembler::Result::Partial);
    // Many pushing senders cannot make B forget it never pushed, nor grow the list.
    for (std::uint64_t s = 100; s < 100 + 2 * DdpAssembler::MaxPushers; ++s)
        assembler.take(pushed.data(), pushed.size(), s);
    EXPECT_EQ(assembler.take(whole.data(), whole.size(), B), DdpAssembler::Result::Frame);
}

TEST(Ddp, RgbFramesAreLabelledRgb)
{
    DdpSource source;
    const std::vector<std::uint8_t> frame(3 * Channels, 9);
    for (const auto& [type, name] : {std::pair{DdpRgb8, "RGB"}, std::pair{DdpGreyscale8, "grey"}}) {
        for (const auto& packet : source.frame(frame, type)) {
            DdpPacket p;
            ASSERT_EQ(ParseDdp(packet.data(), packet.size(), p), Refusal::None);
            EXPECT_EQ(p.dataType, type) << name;
        }
    }
    // Type 1 (RGB) in bits 5-3, 8 bits per element (3) in bits 2-0.
    EXPECT_EQ(DdpRgb8, (1 << 3) | 3);
    EXPECT_EQ(DdpGreyscale8, (4 << 3) | 3);
}
