/*
 * Tests reading and writing .fseq light shows in both directions. For reading, FseqFile lays out
 * files byte by byte, independently of the writer under test, from steps that carry known pictures
 * through a channel map. The tests compare the frames read with expectedFrames, or patch bytes of
 * a built file and compare the reason it is refused with. For writing, the bytes from
 * FseqFormat::toBytes are picked apart at fixed offsets, unpacked with zstd and read back. The
 * last tests cover the channel map that a written file carries and what is used when it is missing
 * or damaged.
 */
#include "FseqFormat.h"
#include "SequenceFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low bytes of a value, lowest first: put(out, 1000, 2) adds 0xE8 and then 0x03. At
// most 8 bytes may be asked for, as a longer shift is undefined for a 64-bit value.
void put(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes zstdOf(const Bytes& in)
{
    // The buffer starts at the worst-case size, since compressed data can be larger than its
    // input, and is cut to the length actually written.
    Bytes out(ZSTD_compressBound(in.size()));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}

Bytes zlibOf(const Bytes& in)
{
    // compress2 uses n both ways: it goes in as the room available and comes out as the length
    // written.
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 6), Z_OK);
    out.resize(n);
    return out;
}

struct Range
{
    // The first channel is counted from 0, unlike ChannelMap's startChannel, which counts from 1.
    std::uint32_t first, count;
};

// An .fseq laid out field by field as the players' published description gives it.
struct FseqFile
{
    // The tests name these fields in designated initializers, which must follow the order of
    // declaration, so moving a field breaks them.
    int major = 2;
    int compression = 0;                       // 0 none, 1 zstd, 2 zlib
    std::vector<std::uint32_t> blockStarts{0}; // first step of each compressed block
    // Goes with a compressed file, as the block table has entries only then.
    int emptyBlockEntries = 0;                 // unused table entries, as writers leave them
    std::vector<Range> ranges{};               // sparse ranges; none for a full file
    int stepMs = 25;
    // In a sparse file a step holds just the channels of its ranges, one range after the other,
    // and the header's channel count is that stored number.
    std::vector<Bytes> steps{}; // each step's stored channels
    // Version 1's universe fields, which lie where version 2 keeps its compression and its
    // count of sparse ranges.
    int universes = 1;
    int universeSize = 512;

    // Order of the parts: fixed header, block table, range table, variable header, padding, then
    // the step data. At least one step is needed, and the steps must be equally long because the
    // first one gives the channel count.
    Bytes build() const
    {
        const std::size_t channels = steps.at(0).size();
        std::vector<Bytes> blocks;
        if (compression != 0) {
            for (std::size_t b = 0; b < blockStarts.size(); ++b) {
                // A block runs to the step before the next block's start, and the last one to the
                // end. With six steps, starts of 0, 1 and 4 give blocks of 1, 3 and 2 steps.
                const std::size_t end =
                    b + 1 < blockStarts.size() ? blockStarts[b + 1] : steps.size();
                Bytes raw;
                for (std::size_t s = blockStarts[b]; s < end; ++s)
                    raw.insert(raw.end(), steps[s].begin(), steps[s].end());
                blocks.push_back(compression == 1 ? zstdOf(raw) : zlibOf(raw));
            }
        }
        const std::size_t entries =
            compression == 0 ? 0 : blocks.size() + static_cast<std::size_t>(emptyBlockEntries);
        const std::size_t header = major == 1 ? 28 : 32;
        // A block entry takes 8 bytes, first step and compressed size at 4 each, and a range takes
        // 6, at 3 each. With one block in version 2 the tables end at 32 + 8 = 40, and the data
        // starts at 40 + 12 rounded up to a multiple of 4, which is 52.
        const std::size_t tables = header + entries * 8 + ranges.size() * 6;
        // Variable header "sp" as xLights writes one, then padding to 4 bytes.
        const std::size_t dataOffset = (tables + 12 + 3) / 4 * 4;
        // The tests patch and read these fields by position: data offset at 4, major version at 7,
        // channels at 10, steps at 14, step time at 18 and, in version 2, compression at 20.
        // Inserting a field here shifts them all.
        Bytes out{'P', 'S', 'E', 'Q'};
        put(out, dataOffset, 2);
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(major));
        put(out, tables, 2);
        put(out, channels, 4);
        put(out, steps.size(), 4);
        out.push_back(static_cast<std::uint8_t>(stepMs));
        out.push_back(0);
        if (major == 1) {
            put(out, static_cast<std::uint64_t>(universes), 2);
            put(out, static_cast<std::uint64_t>(universeSize), 2);
            out.push_back(1); // gamma
            out.push_back(2); // RGB
            put(out, 0, 2);
        } else {
            // The entry count has 12 bits: its upper four share this byte with the compression
            // type and the rest fill the next. For 300 entries and zstd the two bytes are 0x11 and
            // 0x2c.
            out.push_back(static_cast<std::uint8_t>(compression | (entries >> 8) << 4));
            out.push_back(static_cast<std::uint8_t>(entries & 0xff));
            out.push_back(static_cast<std::uint8_t>(ranges.size()));
            out.push_back(0);
            put(out, 0x0123456789abcdefu, 8);
        }
        // The table gives sizes but no offsets, so a block's place follows from adding up the
        // sizes before it.
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            put(out, blockStarts[b], 4);
            put(out, blocks[b].size(), 4);
        }
        for (int e = 0; e < emptyBlockEntries; ++e)
            put(out, 0, 8);
        for (const Range& r : ranges) {
            put(out, r.first, 3);
            put(out, r.count, 3);
        }
        // The length counts itself: 2 bytes of length, 2 of code and 8 for the text with its
        // closing zero.
        put(out, 12, 2);
        out.insert(out.end(), {'s', 'p', 'x', 'L', 'i', 'g', 'h', 't', 's', 0});
        out.resize(dataOffset, 0);
        if (compression == 0)
            for (const Bytes& s : steps)
                out.insert(out.end(), s.begin(), s.end());
        for (const Bytes& b : blocks)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

Sequence read(const Bytes& file, const ChannelMap::Map& map = {})
{
    return FseqFormat::fromBytes(file.data(), file.size(), map);
}

QString refusal(const Bytes& file, const ChannelMap::Map& map = {})
{
    try {
        read(file, map);
    } catch (const SequenceFormatError& e) {
        return e.reason();
    }
    // Differs from any refusal, so a file that is wrongly accepted shows up plainly in the failed
    // comparison.
    return QStringLiteral("(read)");
}

// Six steps of four different pictures; the middle two repeat, so they join.
std::vector<CubeBuffer> pictures()
{
    std::vector<CubeBuffer> out;
    for (std::uint32_t seed : {1u, 2u, 2u, 3u, 4u, 4u})
        out.push_back(litOrDark(frameFrom(seed, 1)).cube);
    return out;
}

std::vector<Frame> expectedFrames(int stepMs)
{
    // Equal neighbouring steps become one longer frame. At 25 ms the six steps give 25, 50, 25 and
    // 50 ms, which is again 6 * 25 = 150 ms.
    const auto p = pictures();
    const auto ms = static_cast<std::uint16_t>(stepMs);
    return {{p[0], ms},
            {p[1], static_cast<std::uint16_t>(2 * ms)},
            {p[3], ms},
            {p[4], static_cast<std::uint16_t>(2 * ms)}};
}

// Steps of `channels` channels carrying the pictures through `map`, the rest of the
// channels noise that the map must ignore.
std::vector<Bytes> stepsThrough(const ChannelMap::Map& map, std::size_t channels)
{
    std::vector<Bytes> out;
    // Kept outside the loop so that the noise runs on from step to step. Steps with the same
    // picture then differ in their unmapped channels, and a reader that looked at those would fail
    // to join them.
    std::uint8_t noise = 0;
    for (const CubeBuffer& cube : pictures()) {
        Bytes step(channels);
        for (auto& c : step)
            c = noise += 97;
        // Must come after the noise, since it overwrites the mapped channels with the picture.
        map.send(cube.data(), step.data(), step.size());
        out.push_back(step);
    }
    return out;
}

} // namespace

TEST(FseqImport, EveryVersionCompressionAndBlockLayoutReadsBack)
{
    const ChannelMap::Map today;
    // 600 channels leave 88 of noise behind the 512 that the map uses.
    const std::vector<Bytes> steps = stepsThrough(today, 600);
    struct Case
    {
        const char* name;
        FseqFile file;
    };
    // The block layouts matter for joining: with a block per step, the equal pictures of steps 1
    // and 2 lie in different blocks and must still become one frame.
    const Case cases[] = {
        {"version 1", {.major = 1, .steps = steps}},
        {"version 2", {.steps = steps}},
        {"zstd, one block", {.compression = 1, .steps = steps}},
        {"zstd, three blocks and empty entries",
         {.compression = 1, .blockStarts = {0, 1, 4}, .emptyBlockEntries = 3, .steps = steps}},
        {"zlib, two blocks", {.compression = 2, .blockStarts = {0, 3}, .steps = steps}},
        {"zstd, a block per step",
         {.compression = 1, .blockStarts = {0, 1, 2, 3, 4, 5}, .stepMs = 50, .steps = steps}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.file.build()).frames(), expectedFrames(c.file.stepMs));
    }
}

TEST(FseqImport, SparseRangesAndRgbMapsPlaceEachChannel)
{
    // The cube's RGB channels from channel 1001 (0-based 1000) of the show: the file holds a
    // range before them, a range with the first half of the cube and one with the rest.
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    rgb.startChannel = 1001;
    ASSERT_TRUE(rgb.setOrderText("fbl-YXz"));
    const std::vector<Bytes> full = stepsThrough(rgb, 1000 + 1536 + 20);
    // 800 is no multiple of 3, so the split falls inside one LED: 266 LEDs fit whole, the next has
    // two channels in the second range and its last in the third. In the file the cube starts at
    // stored channel 30, behind the 30 channels of the first range.
    const Range ranges[] = {{10, 30}, {1000, 800}, {1800, 736 + 20}};
    std::vector<Bytes> sparse;
    for (const Bytes& step : full) {
        Bytes stored;
        for (const Range& r : ranges)
            stored.insert(stored.end(), step.begin() + r.first, step.begin() + r.first + r.count);
        sparse.push_back(stored);
    }
    for (int compression : {0, 1, 2}) {
        SCOPED_TRACE(compression);
        // The second block starts between steps 1 and 2, which show the same picture, so joining
        // has to work across blocks here too. Without compression the block starts have no effect.
        FseqFile f{.compression = compression,
                   .blockStarts = {0, 2},
                   .ranges = {ranges[0], ranges[1], ranges[2]},
                   .steps = sparse};
        EXPECT_EQ(read(f.build(), rgb).frames(), expectedFrames(25));
    }

    // A channel of the map that no range holds is dark, not shifted.
    FseqFile gap{.ranges = {{1000, 3}, {1006, 1530}}, .steps = {}};
    for (const Bytes& step : full) {
        // Channels 1003 to 1005 are left out, the three of the second LED in sending order. What
        // is stored is 3 + 1530 = 1533 channels per step.
        Bytes stored(step.begin() + 1000, step.begin() + 1003);
        stored.insert(stored.end(), step.begin() + 1006, step.begin() + 2536);
        gap.steps.push_back(stored);
    }
    const Sequence s = read(gap.build(), rgb);
    const auto p = pictures();
    CubeBuffer first = p[0];
    // The picture is expected whole except for that one LED. If the reader closed the gap instead,
    // the LEDs after it would take their neighbours' channels.
    first[static_cast<std::size_t>(rgb.ledAt(1))] = 0;
    EXPECT_EQ(s.frames().front().cube, first);
}

TEST(FseqImport, DamagedAndOversizedFilesAreRefusedWithTheReason)
{
    const std::vector<Bytes> steps = stepsThrough(ChannelMap::Map{}, 512);
    // Two blocks of three steps each. The copies below change one thing at a time, so each refusal
    // has a single cause.
    const Bytes zstd = FseqFile{.compression = 1, .blockStarts = {0, 3}, .steps = steps}.build();
    const std::size_t dataOffset = zstd[4] | zstd[5] << 8;
    // The first block's compressed size follows its 4-byte first step in the table at 32, so it
    // starts at byte 36.
    const std::size_t block1 = zstd[36] | zstd[37] << 8;

    Bytes damaged = zstd;
    damaged[dataOffset + 6] ^= 0xff;
    damaged[dataOffset + 7] ^= 0x55;
    Bytes cut = zstd;
    // The missing bytes belong to the second block, as it is the last thing in the file.
    cut.resize(cut.size() - 5);
    Bytes tablePastEnd = zstd;
    // The low four bits stay 1 for zstd, so it is the table's length that is refused and not the
    // method.
    tablePastEnd[20] = 0xf1; // 0xf00 more table entries than the file has room for
    Bytes truncatedBlock = zstd;
    // The first block's bytes shrink by one; the second now starts a byte early.
    truncatedBlock[36] = static_cast<std::uint8_t>(block1 - 1);
    Bytes zlibDamaged = FseqFile{.compression = 2, .steps = steps}.build();
    // The byte lies in front of the checksum that closes a zlib stream, and the damage shows when
    // that checksum does not match.
    zlibDamaged[zlibDamaged.size() - 20] ^= 0xff;

    // A header that claims fewer steps than a block holds.
    FseqFile fewer{.compression = 1, .steps = steps};
    Bytes claimsFewer = fewer.build();
    // Byte 14 is the low byte of the step count. Five steps of 512 channels are 2560 bytes, but
    // the block unpacks to six steps, 3072 bytes. With 7 claimed below, 3584 bytes are expected
    // and the same 3072 found.
    claimsFewer[14] = 5;
    FseqFile more{.compression = 2, .steps = steps};
    Bytes claimsMore = more.build();
    claimsMore[14] = 7;

    // A bomb: 16 MiB of zeros in a block of a few hundred bytes, claimed as one step.
    Bytes zeros(16 << 20, 0);
    FseqFile bombFile{.compression = 1, .steps = {Bytes(512, 0)}};
    Bytes bomb = bombFile.build();
    const std::size_t bombOffset = bomb[4] | bomb[5] << 8;
    const Bytes packed = zstdOf(zeros);
    // Drops the original block but keeps header and table, so the large block takes its place and
    // just the size in the table has to be set anew.
    bomb.resize(bombOffset);
    bomb.insert(bomb.end(), packed.begin(), packed.end());
    bomb[36] = static_cast<std::uint8_t>(packed.size());
    bomb[37] = static_cast<std::uint8_t>(packed.size() >> 8);

    Bytes huge = FseqFile{.compression = 1, .steps = steps}.build();
    huge[14] = 0;
    huge[15] = 0;
    huge[16] = 0x10; // 1 Mi steps of 512 channels: 512 MiB
    // The ranges add up to 300 + 200 = 500 channels, while the header takes its 512 from the
    // steps.
    Bytes sparseSum = FseqFile{.ranges = {{0, 300}, {300, 200}}, .steps = steps}.build();
    Bytes unknown = zstd;
    unknown[20] = 3;
    Bytes v3 = zstd;
    v3[7] = 3;
    Bytes order = FseqFile{.compression = 1, .blockStarts = {0, 3}, .steps = steps}.build();
    // Byte 40 is 32 + 8, the start of the second table entry and the low byte of that block's
    // first step, which was 3.
    order[40] = 0; // the second block now starts at step 0 as well

    struct Case
    {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"damaged zstd block", damaged, "compression block 1 is damaged: Data corruption detected"},
        {"file cut inside a block", cut, "compression block 2 runs past the end of the file"},
        {"block table past the end", tablePastEnd,
         "its block and range tables run past the end of the file"},
        {"block one byte short", truncatedBlock,
         "compression block 1 is damaged: it ends inside its compressed data"},
        {"damaged zlib block", zlibDamaged, "compression block 1 is damaged: incorrect data check"},
        {"header claims fewer steps", claimsFewer,
         "compression block 1 holds more than the 2560 bytes of its frames"},
        {"header claims more steps", claimsMore,
         "compression block 1 holds 3072 bytes, but its frames take 3584"},
        {"compression bomb", bomb,
         "compression block 1 holds more than the 512 bytes of its frames"},
        {"beyond 256 MiB", huge, "its 1048576 frames of 512 channels would take more than 256 MiB"},
        {"sparse ranges disagree", sparseSum,
         "its sparse ranges hold 500 channels, but its header says 512"},
        {"unknown compression", unknown, "it is compressed by an unknown method (type 3)"},
        {"version 3", v3, "FSEQ version 3.0 is not supported, only 1.x and 2.x"},
        {"blocks out of order", order,
         "compression block 2 starts at frame 0, which does not follow the block before"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.file), QString::fromUtf8(c.reason)) << c.name;

    // The map decides how many channels a file must have.
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    // Three channels for each of 512 LEDs make 1536, so a file that reads well with the default
    // map is refused with this one.
    EXPECT_EQ(refusal(zstd, rgb),
              "it has 512 channels per frame, fewer than the 1536 the channel map needs");
}

namespace {

// Reads a number stored lowest byte first, going from its last byte down: 0xE8, 0x03 gives 3 * 256
// + 232 = 1000. The cast keeps bytes above 127 from turning negative where char is signed.
std::size_t fieldAt(const QByteArray& file, int at, int bytes)
{
    std::size_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(file[at + i]);
    return value;
}

} // namespace

TEST(FseqExport, EachStepShowsTheFrameItStartsInAndShortFramesAreCounted)
{
    struct Case
    {
        int stepMs;
        std::vector<std::uint16_t> durations;
        std::vector<int> stepFrames; // which frame each written step shows
        int dropped;
    };
    // Step s shows the frame playing at s * stepMs, and steps go on until the total time is
    // covered. Durations of 10, 10 and 30 at 25 ms give steps at 0 and 25: the first shows frame
    // 0, the second frame 2, which runs from 20 to 50. No step starts within frame 1, from 10 to
    // 20, so it counts as dropped. A last frame that ends before its step does, as with 39 ms at a
    // step of 40, is still written.
    const Case cases[] = {
        // 100 ms and 101 ms no longer force a 1 ms step.
        {25, {100, 101}, {0, 0, 0, 0, 1, 1, 1, 1, 1}, 0},
        {25, {10, 10, 30}, {0, 2}, 1},
        {100, {50, 50, 50, 50}, {0, 2}, 2},
        {10, {15, 15}, {0, 0, 1}, 0},
        {40, {40, 80, 39}, {0, 1, 1, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepMs);
        std::vector<Frame> frames;
        // Seeds differ from frame to frame so that a step showing the wrong frame can be told
        // apart.
        for (std::size_t i = 0; i < c.durations.size(); ++i)
            frames.push_back(
                litOrDark(frameFrom(static_cast<std::uint32_t>(i + 10), c.durations[i])));
        const Sequence sequence(frames);
        EXPECT_EQ(FseqFormat::droppedFrames(sequence, c.stepMs), c.dropped);
        const QByteArray file = FseqFormat::toBytes(sequence, 1, FseqOptions{.stepMs = c.stepMs});
        EXPECT_EQ(fieldAt(file, 18, 1), static_cast<std::size_t>(c.stepMs));
        ASSERT_EQ(fieldAt(file, 14, 4), c.stepFrames.size());
        const std::size_t offset = fieldAt(file, 4, 2);
        // The exact size shows that nothing follows the steps, and it keeps the reads below within
        // the file.
        ASSERT_EQ(static_cast<std::size_t>(file.size()), offset + 512 * c.stepFrames.size());
        for (std::size_t s = 0; s < c.stepFrames.size(); ++s) {
            const CubeBuffer& cube = frames[static_cast<std::size_t>(c.stepFrames[s])].cube;
            for (std::size_t i = 0; i < 512; ++i)
                ASSERT_EQ(
                    static_cast<std::uint8_t>(file[static_cast<qsizetype>(offset + s * 512 + i)]),
                    cube[i] ? 255 : 0)
                    << "step " << s << " channel " << i;
        }
    }

    // One below and one above the accepted range, whose limits 10 and 100 appear in the message.
    for (int bad : {9, 101}) {
        try {
            FseqFormat::toBytes(Sequence({frameFrom(1, 100)}), 1, FseqOptions{.stepMs = bad});
            // Reached only if toBytes accepted the step time.
            ADD_FAILURE() << bad;
        } catch (const SequenceFormatError& e) {
            EXPECT_EQ(e.reason(),
                      QStringLiteral("its step time of %1 ms lies outside 10-100 ms").arg(bad));
        }
    }
}

TEST(FseqExport, ZstdAndRgbMapsWriteTheColourAndReadBack)
{
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    rgb.startChannel = 5;
    rgb.colour = {200, 0, 90};
    ASSERT_TRUE(rgb.setOrderText("bbr-XZy"));
    std::vector<Frame> frames;
    // Long enough for several compressed blocks: 3000 steps of 1540 channels.
    for (std::uint32_t i = 0; i < 30; ++i)
        frames.push_back(litOrDark(frameFrom(i, 2500)));
    const Sequence sequence(frames);

    const QByteArray plain = FseqFormat::toBytes(sequence, 7, FseqOptions{.map = rgb});
    const QByteArray packed =
        FseqFormat::toBytes(sequence, 7, FseqOptions{.zstd = true, .map = rgb});
    // Start channel 5 counts from 1, so four channels come before the cube's 3 * 512.
    EXPECT_EQ(fieldAt(plain, 10, 4), 4u + 1536);
    // 30 frames of 2500 ms last 75000 ms, which at the default step of 25 ms makes 3000 steps.
    EXPECT_EQ(fieldAt(plain, 14, 4), 3000u);
    // The whole byte is 1, so the upper four bits of the block count are zero and the next byte
    // alone holds the count.
    EXPECT_EQ(fieldAt(packed, 20, 1), 1u);
    const std::size_t blocks = fieldAt(packed, 21, 1);
    EXPECT_GT(blocks, 1u);

    // The uncompressed channels: nothing before the start channel, the colour or black.
    const std::size_t offset = fieldAt(plain, 4, 2);
    const auto* data = reinterpret_cast<const std::uint8_t*>(plain.constData()) + offset;
    const auto positions = rgb.positions();
    for (std::size_t led : {0u, 1u, 77u, 511u}) {
        // The LED's place in sending order, three channels per place, behind the four unused
        // channels. A lit LED then reads 200, 0, 90, the colour set above.
        const std::size_t at = 4 + 3 * positions[led];
        const bool lit = frames[0].cube[led] != 0;
        EXPECT_EQ(data[at], lit ? 200 : 0) << led;
        EXPECT_EQ(data[at + 1], 0) << led;
        EXPECT_EQ(data[at + 2], lit ? 90 : 0) << led;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 4), std::vector<std::uint8_t>(4, 0));

    // The compressed blocks hold exactly those bytes.
    QByteArray unpacked;
    std::size_t at = fieldAt(packed, 4, 2);
    for (std::size_t b = 0; b < blocks; ++b) {
        // Entry b starts at 32 + 8 * b, with the compressed size in its second half.
        const std::size_t size = fieldAt(packed, 32 + 8 * static_cast<int>(b) + 4, 4);
        // The unpacked steps come to 3000 * 1540 = 4620000 bytes in total, so 8 MiB has room for
        // any single block.
        QByteArray out(8 << 20, '\0');
        const std::size_t n =
            ZSTD_decompress(out.data(), out.size(), packed.constData() + at, size);
        ASSERT_FALSE(ZSTD_isError(n));
        unpacked += out.left(static_cast<qsizetype>(n));
        at += size;
    }
    // The sizes in the table must add up to exactly the end of the file, with no bytes left over.
    EXPECT_EQ(at, static_cast<std::size_t>(packed.size()));
    EXPECT_EQ(unpacked, plain.mid(static_cast<qsizetype>(offset)));

    for (const QByteArray& file : {plain, packed}) {
        const Sequence back =
            FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                  static_cast<std::size_t>(file.size()), rgb);
        EXPECT_EQ(back, sequence);
    }
}

namespace {

ChannelMap::Map mapOf(int start, int perLed, const char* order, ChannelMap::Rgb colour = {})
{
    ChannelMap::Map map;
    map.startChannel = start;
    map.channelsPerLed = perLed;
    map.colour = colour;
    EXPECT_TRUE(map.setOrderText(order)) << order;
    return map;
}

// Names no map, so a file whose map is not the default reads back right only if the map stored in
// it is used.
Sequence readBack(const QByteArray& file)
{
    return FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                 static_cast<std::size_t>(file.size()));
}

std::optional<ChannelMap::Map> storedIn(const QByteArray& file)
{
    return FseqFormat::storedMap(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                 static_cast<std::size_t>(file.size()));
}

} // namespace

TEST(FseqChannelMap, TheFileCarriesItsMapAndReadingItBackUsesIt)
{
    // The durations are multiples of the default 25 ms step. Others would come back rounded to
    // whole steps and the comparison would fail.
    const Sequence sequence(
        {litOrDark(frameFrom(1, 100)), litOrDark(frameFrom(2, 50)), litOrDark(frameFrom(3, 150))});
    const struct
    {
        const char* name;
        ChannelMap::Map map;
    } cases[] = {
        {"today's order", ChannelMap::Map{}},
        {"RGB from channel 10, fbl-YXz", mapOf(10, 3, "fbl-YXz")},
        {"red RGB from the highest start channel", mapOf(65536, 3, "bbr-XZy", {255, 0, 0})},
        {"one channel from 300, horizontal layers", mapOf(300, 1, "fbl-XZy")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases)
        for (bool zstd : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (zstd ? ", zstd" : ""));
            const QByteArray file =
                FseqFormat::toBytes(sequence, 9, FseqOptions{.zstd = zstd, .map = c.map});
            EXPECT_EQ(storedIn(file), c.map);
            EXPECT_EQ(readBack(file), sequence);
            // Opened as a file with the format's defaults, the file's own map is taken ...
            const QString path = dir.filePath(QStringLiteral("map.fseq"));
            QFile out(path);
            // Every pass writes to the same path, so the longer file of an earlier pass must not
            // leave its tail behind.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(file);
            // Closing writes out what is still buffered, and the read below opens the file by its
            // path.
            out.close();
            EXPECT_EQ(FseqFormat(FseqOptions{}).read(path), sequence);
            // ... unless the reader names a map for this file.
            if (c.map != ChannelMap::Map{}) {
                // The map named here is the default one, which is why the case written with the
                // default map is left out: there both readings agree.
                const FseqFormat told(FseqOptions{.map = {}, .mapFromFile = false});
                EXPECT_NE(told.read(path), sequence) << "the map the reader named was not used";
            }
        }
}

TEST(FseqChannelMap, AFileWithoutOrWithADamagedMapIsReadWithTheMapGiven)
{
    const Sequence sequence({litOrDark(frameFrom(4, 100)), litOrDark(frameFrom(5, 100))});
    const QByteArray written = FseqFormat::toBytes(sequence, 9);
    const QByteArray value = "ftl-xyz;1;1;255,255,255";
    // The map is stored as text behind the two letters vm, so the value itself starts at at + 2.
    const qsizetype at = written.indexOf("vm" + value);
    ASSERT_GT(at, 0) << "today's map is written too";
    // Each the same length as the value written, so only the value is wrong.
    for (const char* damaged :
         {"ftl-xyq;1;1;255,255,255", "ftl-xyz;0;1;255,255,255", "ftl-xyz;1;2;255,255,255",
          "ftl-xyz;1;1;255,255,256", "ftl-xyz;1;1;255,255;255", "ftl-xyz;1;1;255,255,25x"}) {
        SCOPED_TRACE(damaged);
        QByteArray file = written;
        file.replace(at + 2, value.size(), damaged);
        // One bad part makes the stored map count as absent: an unknown letter, a start channel of
        // 0, two channels per LED, a colour of 256, a wrong separator or a stray character.
        EXPECT_EQ(storedIn(file), std::nullopt);
        // Reading still succeeds because the map used instead is the default, the same one the
        // file was written with.
        EXPECT_EQ(readBack(file), sequence);
    }
    // Another program's file carries none.
    const Bytes other =
        FseqFile{.steps = stepsThrough(ChannelMap::Map{}, ChannelMap::Leds)}.build();
    EXPECT_EQ(FseqFormat::storedMap(other.data(), other.size()), std::nullopt);
    EXPECT_EQ(read(other).frames(), expectedFrames(25));
    // Nor does a cut-off or foreign header.
    for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{31}})
        EXPECT_EQ(FseqFormat::storedMap(other.data(), size), std::nullopt) << size;
}

TEST(FseqImport, VersionOneReadsWhateverItsUniverseFieldsHold)
{
    // Taken for version 2 fields, {1, 512} would mean zstd without any blocks, {2, 510} zlib, and
    // {4, 170} an unknown type with 170 sparse ranges. The version therefore has to be looked at
    // before these bytes.
    const std::vector<Bytes> steps = stepsThrough(ChannelMap::Map{}, 600);
    // Bytes 20 to 23 are version 2's compression, block count and sparse-range count; in
    // version 1 they are the universe count and size and mean nothing to the channels.
    const std::pair<int, int> fields[] = {{1, 512}, {2, 510}, {4, 170}, {0, 0}, {65535, 65535}};
    for (const auto& [universes, size] : fields) {
        SCOPED_TRACE(testing::Message() << universes << " universes of " << size);
        const FseqFile file{
            .major = 1, .steps = steps, .universes = universes, .universeSize = size};
        EXPECT_EQ(read(file.build()).frames(), expectedFrames(25));
    }
}
