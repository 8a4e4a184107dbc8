#pragma once

// The arithmetic of the music window, kept free of widgets: level meter geometry, the
// spectrum's band values, the step that moves the picture through the cube, the ID3v1 tag.

#include "CubeModel.h"

#include <array>
#include <cstdint>
#include <string>

// --- Level meter -------------------------------------------------------------------------

// Rows are half-open [top, bottom); lengths count lit columns from the left and may exceed
// the width (levels are not clamped), so the painter clips them.
struct LevelMeterLayout
{
    int upperTop = 0;
    int upperBottom = 0;
    int lowerTop = 0;
    int lowerBottom = 0;
    int leftLength = 0;
    int rightLength = 0;
};

// Truncated percentage of full scale (32768); above 100 for levels above full scale.
int LevelPercent(std::uint16_t level);
// Truncated after the percentage, so the bar moves in hundredths of the width.
int LevelBarLength(std::uint16_t level, int width);
LevelMeterLayout LayoutLevelMeter(int width, int height, std::uint16_t left, std::uint16_t right);

// The level call packs left in the low and right in the high 16 bits. Its error result
// (no stream, or a file that ended while the timer runs) reads as silence on both sides.
struct ChannelLevels
{
    std::uint16_t left = 0;
    std::uint16_t right = 0;
};
ChannelLevels SplitLevel(std::uint32_t level);

// --- Spectrum to cube --------------------------------------------------------------------

inline constexpr int FftMagnitudes = 256;
inline constexpr int SpectrumBufferFloats = 512;
using SpectrumBuffer = std::array<float, SpectrumBufferFloats>;
using BandValues = std::array<std::uint8_t, CubeEdge>;

// d := (7 div (h + 1)) - 1 held in a byte, anything above 7 read as 7, where h is `scaled`
// (magnitude × 100) rounded to the nearest integer, ties to even. Not monotonic on purpose:
// silence gives a nearly full row, a strong band a full one.
std::uint8_t BandFromScaled(double scaled);
std::uint8_t BandFromMagnitude(float magnitude);
// Band b reads magnitude 2b: every second one of the first sixteen bins.
BandValues BandsFromSpectrum(const SpectrumBuffer& spectrum);

// Moves every layer one step toward layer 7 (the last one drops out) and clears layer 0.
void ScrollCubeBack(CubeBuffer& cube);
// Row b of layer 0 gets columns 0..d_b lit; a row whose band value is 0 stays dark.
void FillFrontLayer(CubeBuffer& cube, const BandValues& bands);

// --- ID3v1 -------------------------------------------------------------------------------

inline constexpr int Id3v1Size = 128;
using Id3v1Block = std::array<std::uint8_t, Id3v1Size>;

// Copies `tag` into `block` when it starts with the marker "TAG" in any letter case;
// otherwise (and for a null `tag`) the block is all zeros.
void ParseId3v1(const char* tag, Id3v1Block& block);
// Title (bytes 3..32) and artist (bytes 33..62), each up to its first zero byte.
std::string Id3v1Title(const Id3v1Block& block);
std::string Id3v1Artist(const Id3v1Block& block);
// What the music window shows of the tag: the title, a line end, the artist. The bytes are
// Latin-1 by convention; ID3v1 has no encoding of its own.
std::string Id3v1LabelText(const Id3v1Block& block);
