#pragma once

#include "LayerGrid.h"

#include <vector>

class Sequence;

// The onion skin: while drawing a frame, the frames before and after it show faintly in the
// main window's layer grid, fading with their distance. Frames before take the grid's
// blue-grey tint, frames after a warm one, so a show maker sees where a movement comes from
// and where it goes.
namespace OnionSkin {

inline constexpr int MaxDepth = 3;

struct Neighbour
{
    int frame;
    int offset;    // -depth..-1 before, 1..depth after
    double weight; // 1 for the nearest, less for each step further
};
// The frames `depth` (0..MaxDepth) each way around `current` that exist, nearest first and
// at equal distance the one before first.
std::vector<Neighbour> neighbours(int current, int count, int depth);

inline constexpr std::uint8_t NextTint[3] = {215, 170, 120};
// A tint at `weight`: the full tint at 1, the cells' own grey at 0. 0xRRGGBB with
// LayerGrid::OnionSet.
std::uint32_t tintFor(int offset, double weight);

// Per LED the tint of the nearest neighbour lit there (the current frame's own lit LEDs are
// drawn over it by the grid).
LayerGrid::OnionTints tints(const Sequence& sequence, int current, int depth);

} // namespace OnionSkin
