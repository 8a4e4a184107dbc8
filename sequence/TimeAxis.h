#pragma once

#include <cstdint>
#include <vector>

// Where frames and time sit along the animation window's strip and its sound lane. Each frame
// has a slot [left, right) in pixels along the whole strip, either all of one width or, on a
// time scale, as wide as the frame lasts. Within a slot, time runs evenly from the frame's
// start to its end, so at any x the frame above is the one shown while the sound is at the
// time below, on either layout.
class TimeAxis
{
public:
    // One slot of `slotPx` per frame. Throws std::invalid_argument for slotPx < 1 or a
    // duration of 0.
    static TimeAxis fixedSlots(const std::vector<std::uint16_t>& durationsMs, int slotPx);
    // Slots as wide as their frames last at `pxPerSecond`; edges are rounded from the
    // frames' start times, so rounding never adds up along the strip. Throws
    // std::invalid_argument for a scale that is not positive or a duration of 0.
    static TimeAxis timeScaled(const std::vector<std::uint16_t>& durationsMs, double pxPerSecond);
    // Slots of `pxPerFrame` each, which may be a fraction of a pixel: an overview of many
    // frames, where several frames share a pixel and most slots are 0 wide. Edges are
    // rounded down from each frame's exact place, so the first frame starts at 0 and the
    // last one ends at count * pxPerFrame. Throws std::invalid_argument for a scale that is
    // not positive or a duration of 0.
    static TimeAxis evenSlots(const std::vector<std::uint16_t>& durationsMs, double pxPerFrame);

    TimeAxis() = default;

    int count() const { return static_cast<int>(m_startMs.size()) - 1; }
    std::int64_t totalMs() const { return m_startMs.back(); }
    std::int64_t totalPx() const { return m_edgePx.back(); }
    std::int64_t startMs(int frame) const;
    std::int64_t leftPx(int frame) const;
    std::int64_t widthPx(int frame) const;

    // The frame whose slot holds `x`, or -1 outside the strip. A slot of width 0 (a frame
    // too short for one pixel on a time scale) holds no x.
    int frameAtX(double x) const;
    // The frames drawn in the pixels [fromPx, toPx): those whose slot overlaps them and
    // those 0 wide whose edge lies in them; last < first when none.
    struct Span
    {
        int first;
        int last;
    };
    Span framesIn(std::int64_t fromPx, std::int64_t toPx) const;
    // The frame shown at `ms` after the animation's start, or -1 outside [0, total).
    int frameAtMs(double ms) const;
    // The time below `x`, clamped to [0, total].
    double msAtX(double x) const;
    // Where `ms` lies along the strip, clamped to [0, totalPx].
    double xAtMs(double ms) const;

private:
    std::vector<std::int64_t> m_startMs{0}; // count + 1 entries, the last the total
    std::vector<std::int64_t> m_edgePx{0};  // count + 1 slot edges
};
