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

// Zoom: the thumbnails drawn 1 to MaxZoom times their size, the caption line as it is.
inline constexpr int MaxZoom = 4;
constexpr int slotWidth(int zoom)
{
    return SlotWidth * zoom;
}
constexpr int slotHeight(int zoom)
{
    return (PadPx + ThumbHeight) * zoom + CaptionPx + PadPx;
}
int frameAt(int x, int count, int zoom);
// The gap a dropped frame goes into: the slot boundary nearest to `x`, 0..count.
int gapAt(int x, int count, int zoom);

// First and last frame with a slot at least partly in a view `width` wide scrolled to
// `scroll`; last < first when none is.
struct Visible
{
    int first;
    int last;
};
Visible visibleFrames(int scroll, int width, int count, int zoom);
// The scroll position nearest to `scroll` that shows `frame`'s slot whole (its left edge
// when the view is narrower than a slot).
int scrollToShow(int frame, int scroll, int width, int zoom);
// After a zoom, the scroll that keeps the strip's point under view position `x` under it.
int scrollAfterZoom(int scroll, int x, int oldZoom, int newZoom);
// The scroll range's top for `count` frames in a view `width` wide.
int maxScroll(int count, int width, int zoom);

} // namespace StripGeometry

// The length of an animation for reading: under a minute in seconds with no more decimals
// than it needs ("1.25 s"), then as minutes and seconds ("1:05.000") and from an hour on
// with the hours in front ("761:29:46.225"), to the millisecond.
QString timelineLengthText(std::int64_t totalMs);

// The timeline's status line: "Frame K of N · length", K counted from 1 and the length that
// of the whole animation.
QString timelineStatusText(int selected, int count, std::int64_t totalMs);
