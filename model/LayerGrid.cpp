#include "LayerGrid.h"

namespace LayerGrid {

namespace {

struct Rgb
{
    std::uint8_t r, g, b;
};

constexpr Rgb Black{0, 0, 0};
constexpr Rgb Grey{128, 128, 128};
constexpr Rgb Blue{0, 0, 255};

void fillRect(std::uint8_t* rgb, int bytesPerLine, int x, int y, int w, int h, Rgb colour)
{
    for (int row = y; row < y + h; ++row) {
        std::uint8_t* p = rgb + row * bytesPerLine + x * 3;
        for (int col = 0; col < w; ++col, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

int cellOrigin(int index)
{
    return Margin + Pitch * index;
}

} // namespace

std::optional<Cell> hitTest(int x, int y)
{
    for (int r = 0; r < CubeEdge; ++r) {
        for (int c = 0; c < CubeEdge; ++c) {
            const int left = cellOrigin(c) + 1;
            const int top = cellOrigin(r) + 1;
            if (x >= left && x < left + CellSize - 2 && y >= top && y < top + CellSize - 2)
                return Cell{r, c};
        }
    }
    return std::nullopt;
}

int draw(std::uint8_t* rgb, int bytesPerLine, const CubeBuffer& cube, int layer,
         const CubeBuffer* onion)
{
    constexpr Rgb Tint{OnionTint[0], OnionTint[1], OnionTint[2]};
    fillRect(rgb, bytesPerLine, 0, 0, BitmapSize, BitmapSize, Black);
    int count = 0;
    for (int r = 0; r < CubeEdge; ++r) {
        for (int c = 0; c < CubeEdge; ++c) {
            const int x = cellOrigin(c);
            const int y = cellOrigin(r);
            fillRect(rgb, bytesPerLine, x, y, CellSize, CellSize, Grey);
            if (cube[CubeIndex(layer, r, c)] != 0) {
                fillRect(rgb, bytesPerLine, x + 1, y + 1, CellSize - 2, CellSize - 2, Blue);
                ++count;
            } else if (onion && (*onion)[CubeIndex(layer, r, c)] != 0) {
                fillRect(rgb, bytesPerLine, x + 1, y + 1, CellSize - 2, CellSize - 2, Tint);
            }
        }
    }
    return count;
}

int draw(std::uint8_t* rgb, int bytesPerLine, const CubeBuffer& cube, int layer,
         const OnionTints& tints)
{
    fillRect(rgb, bytesPerLine, 0, 0, BitmapSize, BitmapSize, Black);
    int count = 0;
    for (int r = 0; r < CubeEdge; ++r) {
        for (int c = 0; c < CubeEdge; ++c) {
            const int x = cellOrigin(c);
            const int y = cellOrigin(r);
            fillRect(rgb, bytesPerLine, x, y, CellSize, CellSize, Grey);
            const int i = CubeIndex(layer, r, c);
            if (cube[i] != 0) {
                fillRect(rgb, bytesPerLine, x + 1, y + 1, CellSize - 2, CellSize - 2, Blue);
                ++count;
            } else if (const std::uint32_t tint = tints[static_cast<std::size_t>(i)];
                       tint & OnionSet) {
                const Rgb colour{static_cast<std::uint8_t>(tint >> 16),
                                 static_cast<std::uint8_t>(tint >> 8),
                                 static_cast<std::uint8_t>(tint)};
                fillRect(rgb, bytesPerLine, x + 1, y + 1, CellSize - 2, CellSize - 2, colour);
            }
        }
    }
    return count;
}

} // namespace LayerGrid
