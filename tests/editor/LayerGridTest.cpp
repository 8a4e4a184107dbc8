#include "LayerGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using LayerGrid::Cell;

TEST(LayerGridTest, HitTestTable)
{
    struct Case
    {
        int x, y;
        std::optional<Cell> expected;
        const char* what;
    } cases[] = {
        {14, 14, Cell{0, 0}, "centre of the first cell"},
        {5, 5, Cell{0, 0}, "first pixel of the hit area"},
        {22, 22, Cell{0, 0}, "last pixel of the hit area"},
        {4, 10, std::nullopt, "grey border, left"},
        {23, 10, std::nullopt, "grey border, right"},
        {10, 4, std::nullopt, "grey border, top"},
        {25, 10, std::nullopt, "gap between columns"},
        {10, 26, std::nullopt, "gap between rows"},
        {2, 2, std::nullopt, "margin"},
        {29, 5, Cell{0, 1}, "second column"},
        {5 + 24 * 3, 5 + 24 * 6, Cell{6, 3}, "row 6, column 3"},
        {190, 190, Cell{7, 7}, "last pixel of the last cell's hit area"},
        {191, 180, std::nullopt, "last cell's far border"},
        {193, 193, std::nullopt, "far margin"},
        {-1, 10, std::nullopt, "left of the grid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayerGrid::hitTest(c.x, c.y), c.expected) << c.what;
}

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

Pixel at(const std::vector<std::uint8_t>& img, int x, int y)
{
    const auto* p = &img[(y * LayerGrid::BitmapSize + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST(LayerGridTest, DrawsTheSelectedLayerAndCountsItsLitCells)
{
    CubeBuffer cube{};
    cube[CubeIndex(2, 0, 0)] = 1;
    cube[CubeIndex(2, 7, 7)] = 255;
    cube[CubeIndex(3, 1, 1)] = 1; // another layer: neither drawn nor counted
    std::vector<std::uint8_t> img(LayerGrid::BitmapSize * LayerGrid::BitmapSize * 3, 77);

    EXPECT_EQ(LayerGrid::draw(img.data(), LayerGrid::BitmapSize * 3, cube, 2), 2);

    const Pixel black{0, 0, 0}, grey{128, 128, 128}, blue{0, 0, 255};
    EXPECT_EQ(at(img, 0, 0), black);
    EXPECT_EQ(at(img, 195, 195), black);
    EXPECT_EQ(at(img, 4, 4), grey);     // border of a lit cell
    EXPECT_EQ(at(img, 5, 5), blue);     // its mark
    EXPECT_EQ(at(img, 22, 22), blue);
    EXPECT_EQ(at(img, 23, 23), grey);
    EXPECT_EQ(at(img, 24, 10), black);  // gap
    EXPECT_EQ(at(img, 29, 29), grey);   // dark cell (row 1, column 1 of this layer)
    EXPECT_EQ(at(img, 190, 190), blue); // value 255 counts as lit
    EXPECT_EQ(at(img, 192, 192), black);
}

TEST(LayerGridTest, OnionSkinTintsOnlyCellsDarkNowAndLitBeforeAndChangesNothingElse)
{
    CubeBuffer now{}, before{};
    now[CubeIndex(2, 0, 0)] = 1; // lit in both
    before[CubeIndex(2, 0, 0)] = 1;
    before[CubeIndex(2, 1, 1)] = 1; // lit only before
    before[CubeIndex(3, 2, 2)] = 1; // another layer
    const std::size_t size = LayerGrid::BitmapSize * LayerGrid::BitmapSize * 3;
    std::vector<std::uint8_t> plain(size), onion(size), none(size);
    EXPECT_EQ(LayerGrid::draw(plain.data(), LayerGrid::BitmapSize * 3, now, 2), 1);
    EXPECT_EQ(LayerGrid::draw(onion.data(), LayerGrid::BitmapSize * 3, now, 2, &before), 1);
    const CubeBuffer dark{};
    LayerGrid::draw(none.data(), LayerGrid::BitmapSize * 3, now, 2, &dark);

    const Pixel tint{LayerGrid::OnionTint[0], LayerGrid::OnionTint[1], LayerGrid::OnionTint[2]};
    EXPECT_EQ(at(onion, 29, 29), tint);
    EXPECT_EQ(at(onion, 29 + 17, 29 + 17), tint);
    EXPECT_EQ(at(onion, 28, 28), (Pixel{128, 128, 128})); // the border stays grey
    EXPECT_EQ(at(onion, 5, 5), (Pixel{0, 0, 255}));       // the current frame wins
    EXPECT_EQ(at(onion, 53, 53), (Pixel{128, 128, 128})); // another layer's LED
    // Every pixel outside the tinted cell's mark is the plain drawing's.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < size; ++i)
        differing += plain[i] != onion[i];
    EXPECT_EQ(differing, std::size_t{18 * 18 * 3});
    EXPECT_EQ(none, plain) << "a dark frame before adds nothing";
}

} // namespace
