#pragma once

#include "CubeModel.h"

#include <cstdint>
#include <optional>

// Geometry of the 8 x 8 layer grid: a 196 x 196 picture, 4-pixel margin, 20-pixel cells on a
// 24-pixel pitch. Rectangles include their left/top edge and exclude their right/bottom edge.
namespace LayerGrid {

inline constexpr int BitmapSize = 196;
inline constexpr int Margin = 4;
inline constexpr int CellSize = 20;
inline constexpr int Pitch = 24;

struct Cell
{
    int row;
    int column;
    bool operator==(const Cell&) const = default;
};

// The cell whose 18 x 18 hit area (the cell less its 1-pixel border) holds the point.
std::optional<Cell> hitTest(int x, int y);

// Draws `layer` of `cube` into a 196 x 196 RGB888 picture (3 bytes per pixel, rows
// `bytesPerLine` apart) and returns the number of lit LEDs drawn. With `onion` (the frame
// before, for the onion skin) its lit LEDs that are dark in `cube` show in a light tint;
// they are not counted.
int draw(std::uint8_t* rgb, int bytesPerLine, const CubeBuffer& cube, int layer,
         const CubeBuffer* onion = nullptr);

// The onion skin's tint: between the cell's grey and the lit blue, nearer the grey.
inline constexpr std::uint8_t OnionTint[3] = {150, 150, 200};

// An onion skin of several frames: per LED the colour (0xRRGGBB) its cell takes when it is
// dark in the pattern drawn, with OnionSet on; 0 leaves the cell as it is.
inline constexpr std::uint32_t OnionSet = 0x1000000;
using OnionTints = std::array<std::uint32_t, CubeBytes>;
// As draw() with one frame before; tinted cells are not counted either.
int draw(std::uint8_t* rgb, int bytesPerLine, const CubeBuffer& cube, int layer,
         const OnionTints& tints);

} // namespace LayerGrid
