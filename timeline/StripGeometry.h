#pragma once

#include "CubeModel.h"

#include <QString>

#include <cstdint>

// Where things sit in the frame strip: each frame a slot of a fixed size, its thumbnail the
// eight layers side by side (front layer left), rows from the top, columns from the left as
// in the editor's grid, its number and duration underneath.
namespace StripGeometry {

inline constexpr int CellPx = 3;
inline constexpr int LayerPx = CubeEdge * CellPx;
inline constexpr int LayerGapPx = 3;
inline constexpr int ThumbWidth = CubeEdge * LayerPx + (CubeEdge - 1) * LayerGapPx;
inline constexpr int ThumbHeight = LayerPx;
inline constexpr int PadPx = 6;
inline constexpr int CaptionPx = 16;
inline constexpr int SlotWidth = ThumbWidth + 2 * PadPx;
inline constexpr int SlotHeight = PadPx + ThumbHeight + CaptionPx + PadPx;

struct Point
{
    int x;
    int y;
};

// Top-left corner of an LED's cell, relative to its slot.
constexpr Point cellOrigin(int layer, int row, int column)
{
    return {PadPx + layer * (LayerPx + LayerGapPx) + column * CellPx, PadPx + row * CellPx};
}

// The frame whose slot holds `x` along the whole strip, or -1 beyond the last.
int frameAt(int x, int count);

} // namespace StripGeometry

// The length of an animation for reading: under a minute in seconds with no more decimals
// than it needs ("1.25 s"), then as minutes and seconds ("1:05.000") and from an hour on
// with the hours in front ("761:29:46.225"), to the millisecond.
QString timelineLengthText(std::int64_t totalMs);

// The timeline's status line: "Frame K of N · length", K counted from 1 and the length that
// of the whole animation.
QString timelineStatusText(int selected, int count, std::int64_t totalMs);
