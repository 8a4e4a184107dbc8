// The music window's arithmetic: level meter geometry, band values, the cube step, ID3v1.
#include "SoundMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

// Both steps drop the fraction. Level 328 is 1.001 percent of 32768, so 1, and 269 * 1 / 100 gives
// 2 pixels; 327 stays at 0. Levels above 32768 are not capped: 65535 gives 199 percent and a bar
// of 535, longer than the width of 269.
TEST(LevelMeter, BarLengthsFollowTheTruncatedPercentage)
{
    const struct
    {
        std::uint16_t level;
        int percent;
        int length;
    } cases[] = {
        {0, 0, 0},        {327, 0, 0},       {328, 1, 2},       {16384, 50, 134},
        {32767, 99, 266}, {32768, 100, 269}, {65535, 199, 535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(LevelPercent(c.level), c.percent);
        EXPECT_EQ(LevelBarLength(c.level, 269), c.length);
    }
}

// The bottoms are one past the last row of each bar, so 8 and 20 stand for rows 7 and 19.
TEST(LevelMeter, BarsTakeRowsZeroToSevenAndTwelveToNineteen)
{
    const LevelMeterLayout m = LayoutLevelMeter(269, 21, 16384, 32768);
    EXPECT_EQ(m.upperTop, 0);
    EXPECT_EQ(m.upperBottom, 8);
    EXPECT_EQ(m.lowerTop, 12);
    EXPECT_EQ(m.lowerBottom, 20);
    EXPECT_EQ(m.leftLength, 134);
    EXPECT_EQ(m.rightLength, 269);
}

TEST(LevelMeter, LeftIsLowWordRightIsHighWordAndAFailedCallIsSilence)
{
    // The low word 0x4000 is 16384 and the high word 0x8000 is 32768.
    const ChannelLevels both = SplitLevel(0x80004000u);
    EXPECT_EQ(both.left, 16384);
    EXPECT_EQ(both.right, 32768);
    // Split like an ordinary level, the error value would read as 65535 on both sides, a full
    // meter instead of silence.
    const ChannelLevels failed = SplitLevel(0xFFFFFFFFu);
    EXPECT_EQ(failed.left, 0);
    EXPECT_EQ(failed.right, 0);
}

// The expected values follow 7 / (h + 1) - 1 in whole numbers, where h is the rounded input. So h
// = 0 gives 6, 1 gives 2, 2 gives 1, and 3 to 6 give 0. From 7 on the quotient is 0 and the result
// -1, which as a byte is 255 and reads as 7.
TEST(Bands, ScaledMagnitudeToRowLengthRoundsTiesToEven)
{
    const struct
    {
        double scaled;
        int band;
    } cases[] = {
        {0.0, 6},
        {0.49, 6},
        {0.5, 6}, // 0.5 rounds to 0, not 1
        {1.0, 2},
        {1.5, 1},
        {2.5, 1}, // 2.5 rounds to 2, not 3
        {3.0, 0},
        {3.5, 0},
        {6.0, 0},
        {6.5, 0}, // 6.5 rounds to 6, not 7
        {6.51, 7},
        {7.0, 7},
        {100.0, 7},
        {-2.0, 7},
        {-50.0, 7}, // negative quotients wrap in the byte and read as 7
        {std::numeric_limits<double>::infinity(), 7},
        {std::numeric_limits<double>::quiet_NaN(), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaled);
        EXPECT_EQ(BandFromScaled(c.scaled), c.band);
    }
}

TEST(Bands, MinusOneDividesByZero)
{
    // The divisor is the rounded value plus one, which is zero here. The error must come out as an
    // exception, unlike infinity and NaN, which read as 7.
    EXPECT_THROW(BandFromScaled(-1.0), std::domain_error);
}

TEST(Bands, MagnitudesAreScaledInDoublePrecision)
{
    // 0.035f is slightly above 0.035, so h = 4; 0.065f slightly below 0.065, so h = 6.
    EXPECT_EQ(BandFromMagnitude(0.035f), 0);
    EXPECT_EQ(BandFromMagnitude(0.065f), 0);
    // The scale is 100, so this is about 7, where the quotient falls to 0 and the band becomes 7.
    EXPECT_EQ(BandFromMagnitude(0.07f), 7);
    // Scales to about 1, and 7 / 2 - 1 is 2 in whole numbers.
    EXPECT_EQ(BandFromMagnitude(0.01f), 2);
    EXPECT_EQ(BandFromMagnitude(0.0f), 6);
}

TEST(Bands, EachBandReadsEverySecondOfTheFirstSixteenMagnitudes)
{
    SpectrumBuffer spectrum{};
    spectrum.fill(1.0f); // anything read by mistake gives 7
    const float even[8] = {0.0f, 0.01f, 0.02f, 0.03f, 0.06f, 0.07f, 0.5f, 0.0f};
    // Band b reads index 2 * b, so the last one used is 14; the odd entries keep the 1.0.
    for (int b = 0; b < 8; ++b)
        spectrum[2 * b] = even[b];
    const BandValues expected = {6, 2, 1, 0, 0, 7, 7, 6};
    EXPECT_EQ(BandsFromSpectrum(spectrum), expected);
}

namespace {

// Layer 0 holds 10 and layer 7 holds 17, so every layer can be told apart, from a cleared cell's 0
// and from a lit cell's 1.
CubeBuffer layersNumbered()
{
    CubeBuffer cube{};
    for (int i = 0; i < CubeBytes; ++i)
        cube[i] = static_cast<std::uint8_t>(10 + i / LayerBytes);
    return cube;
}

} // namespace

TEST(CubeStep, ScrollMovesEveryLayerOneBackAndClearsTheFront)
{
    CubeBuffer cube = layersNumbered();
    // One odd cell shows that a layer moves with its cells in place. Row 2, column 5 is offset 21,
    // and after the scroll it must be at offset 21 of layer 4, among cells that hold 13.
    cube[CubeIndex(3, 2, 5)] = 99;
    ScrollCubeBack(cube);
    for (int layer = 0; layer < 8; ++layer)
        for (int cell = 0; cell < LayerBytes; ++cell) {
            const int expected = layer == 0 ? 0 : 10 + layer - 1;
            if (layer == 4 && cell == 2 * 8 + 5)
                EXPECT_EQ(cube[layer * LayerBytes + cell], 99);
            else
                ASSERT_EQ(cube[layer * LayerBytes + cell], expected) << layer << "/" << cell;
        }
}

TEST(CubeStep, RowsLightColumnsZeroToTheirBandAndBandZeroStaysDark)
{
    CubeBuffer cube{};
    const BandValues bands = {6, 2, 1, 0, 7, 0, 3, 5};
    FillFrontLayer(cube, bands);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            // The band is the last lit column, so band 1 lights two cells and band 7 all eight.
            // Band 0 would light column 0 by that rule, but lights nothing.
            const bool lit = bands[row] != 0 && column <= bands[row];
            EXPECT_EQ(cube[CubeIndex(0, row, column)], lit ? 1 : 0) << row << "/" << column;
        }
    // Filling the front must leave the other seven layers alone.
    for (int i = LayerBytes; i < CubeBytes; ++i)
        ASSERT_EQ(cube[i], 0);
}

TEST(CubeStep, EightStepsLeaveNothingOfThePreviousPicture)
{
    CubeBuffer cube = layersNumbered();
    const BandValues bands = {6, 2, 1, 0, 7, 0, 3, 5};
    for (int step = 0; step < 8; ++step) {
        ScrollCubeBack(cube);
        FillFrontLayer(cube, bands);
        // Row 0 has band 6, so column 7 is dark in each new picture and whatever shows here is
        // old. After step 0 the back layer holds old layer 6, which is 16; after step 6 it holds
        // old layer 0, which is 10; step 7 brings the first new picture, 0.
        EXPECT_EQ(cube[CubeIndex(7, 0, 7)], step < 7 ? 10 + 6 - step : 0) << step;
    }
    for (int layer = 0; layer < 8; ++layer)
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                ASSERT_EQ(cube[CubeIndex(layer, row, column)],
                          bands[row] != 0 && column <= bands[row] ? 1 : 0);
}

namespace {

// Lays out the marker at 0, the title at 3 and the artist at 33. Texts are cut at 30 bytes, and
// shorter ones are followed by zeros.
std::array<char, 128> tagBlock(const char* marker, const char* title, const char* artist)
{
    std::array<char, 128> b{};
    // Copies exactly three bytes, so a marker with a zero inside, such as "\0AG", arrives whole.
    std::memcpy(b.data(), marker, 3);
    std::memcpy(b.data() + 3, title, std::min<std::size_t>(std::strlen(title), 30));
    std::memcpy(b.data() + 33, artist, std::min<std::size_t>(std::strlen(artist), 30));
    b[127] = 17; // genre: the whole block is copied, not only the texts
    return b;
}

} // namespace

TEST(Id3v1, MarkerIsMatchedWithoutRegardToCase)
{
    const struct
    {
        const char* marker;
        bool tagged;
    } cases[] = {{"TAG", true},   {"tag", true},   {"TaG", true}, {"TAB", false},
                 {"TA\0", false}, {"\0AG", false}, {"XTA", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        const auto raw = tagBlock(c.marker, "Title", "Artist");
        Id3v1Block block;
        // Filled with nonzero bytes first, so an untagged block passes only if the parser clears
        // it.
        block.fill(0xEE);
        ParseId3v1(raw.data(), block);
        EXPECT_EQ(Id3v1Title(block), c.tagged ? "Title" : "");
        EXPECT_EQ(Id3v1Artist(block), c.tagged ? "Artist" : "");
        EXPECT_EQ(block[127], c.tagged ? 17 : 0);
    }
}

TEST(Id3v1, NoTagGivesZeros)
{
    Id3v1Block block;
    block.fill(0xEE);
    ParseId3v1(nullptr, block);
    for (auto byte : block)
        ASSERT_EQ(byte, 0);
}

TEST(Id3v1, TextsEndAtTheirFirstZeroOrAfterThirtyBytes)
{
    // The title is exactly 30 bytes and has no zero after it; the artist starts right behind.
    // Reading on to the first zero would give the title with "Band" attached.
    const auto raw = tagBlock("TAG", "A title that fills all 30 byte", "Band  ");
    Id3v1Block block;
    ParseId3v1(raw.data(), block);
    EXPECT_EQ(Id3v1Title(block), "A title that fills all 30 byte");
    EXPECT_EQ(Id3v1Artist(block), "Band  "); // trailing spaces stay
}
