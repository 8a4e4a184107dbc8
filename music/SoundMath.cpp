#include "SoundMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

int LevelPercent(std::uint16_t level)
{
    return static_cast<int>(level) * 100 / 32768;
}

int LevelBarLength(std::uint16_t level, int width)
{
    return LevelPercent(level) * width / 100;
}

LevelMeterLayout LayoutLevelMeter(int width, int height, std::uint16_t left, std::uint16_t right)
{
    const int half = height / 2 - 2;
    LevelMeterLayout m;
    m.upperTop = 0;
    m.upperBottom = half;
    m.lowerTop = half + 4;
    m.lowerBottom = 2 * half + 4;
    m.leftLength = LevelBarLength(left, width);
    m.rightLength = LevelBarLength(right, width);
    return m;
}

ChannelLevels SplitLevel(std::uint32_t level)
{
    constexpr std::uint32_t levelError = 0xFFFFFFFFu;
    if (level == levelError)
        return {};
    return {static_cast<std::uint16_t>(level & 0xFFFFu), static_cast<std::uint16_t>(level >> 16)};
}

std::uint8_t BandFromScaled(double scaled)
{
    // Rounding follows the current mode, which the program never leaves: to nearest, ties to
    // even. Values no 64-bit integer holds (infinities, NaN) take the integer-indefinite value
    // the x87 conversion gives, which ends up as a full row.
    const double rounded = std::nearbyint(scaled);
    constexpr double limit = 9.2e18;
    const std::int64_t h = (rounded >= -limit && rounded <= limit)
                               ? static_cast<std::int64_t>(rounded)
                               : std::numeric_limits<std::int64_t>::min();
    if (h == -1)
        throw std::domain_error("Division by zero");
    const auto d = static_cast<std::uint8_t>(7 / (h + 1) - 1);
    return d > 7 ? 7 : d;
}

std::uint8_t BandFromMagnitude(float magnitude)
{
    return BandFromScaled(static_cast<double>(magnitude) * 100.0);
}

BandValues BandsFromSpectrum(const SpectrumBuffer& spectrum)
{
    BandValues bands{};
    for (int b = 0; b < CubeEdge; ++b)
        bands[b] = BandFromMagnitude(spectrum[2 * b]);
    return bands;
}

void ScrollCubeBack(CubeBuffer& cube)
{
    for (int layer = CubeEdge - 2; layer >= 0; --layer)
        std::memcpy(cube.data() + (layer + 1) * LayerBytes, cube.data() + layer * LayerBytes,
                    LayerBytes);
    std::fill_n(cube.begin(), LayerBytes, std::uint8_t{0});
}

void FillFrontLayer(CubeBuffer& cube, const BandValues& bands)
{
    for (int row = 0; row < CubeEdge; ++row) {
        if (bands[row] == 0)
            continue;
        for (int column = 0; column <= bands[row]; ++column)
            cube[CubeIndex(0, row, column)] = 1;
    }
}

namespace {

std::string tagText(const Id3v1Block& block, int offset)
{
    constexpr int fieldSize = 30;
    const auto* begin = reinterpret_cast<const char*>(block.data()) + offset;
    return std::string(begin, strnlen(begin, fieldSize));
}

} // namespace

void ParseId3v1(const char* tag, Id3v1Block& block)
{
    block.fill(0);
    if (!tag)
        return;
    // The marker is read as text, so a zero byte ends it early and never matches.
    const char marker[] = "TAG";
    for (int i = 0; i < 3; ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        const unsigned char upper = (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
        if (c == 0 || upper != static_cast<unsigned char>(marker[i]))
            return;
    }
    std::memcpy(block.data(), tag, Id3v1Size);
}

std::string Id3v1Title(const Id3v1Block& block)
{
    return tagText(block, 3);
}

std::string Id3v1Artist(const Id3v1Block& block)
{
    return tagText(block, 33);
}

std::string Id3v1LabelText(const Id3v1Block& block)
{
    return Id3v1Title(block) + '\n' + Id3v1Artist(block);
}
