#pragma once

#include "CubeModel.h"

#include <cstdint>
#include <vector>

// One picture of an animation and how long it stays on the cube.
struct Frame
{
    CubeBuffer cube{};
    std::uint16_t durationMs = 100;

    bool operator==(const Frame&) const = default;
};

// An animation: an ordered strip of frames, never empty, with one selected frame (the one
// the editor shows). Plain data; whoever changes it tells the views.
class Sequence
{
public:
    static constexpr int MaxFrames = 100000;
    static constexpr std::uint16_t DefaultDurationMs = 100;

    // One dark frame of the default duration.
    Sequence();
    // Throws std::invalid_argument for an empty strip, more than MaxFrames frames or a
    // duration of 0.
    explicit Sequence(std::vector<Frame> frames);

    int count() const { return static_cast<int>(m_frames.size()); }
    const std::vector<Frame>& frames() const { return m_frames; }
    // All indexes are checked; a bad one throws std::out_of_range.
    const Frame& frame(int index) const;

    int selected() const { return m_selected; }
    const Frame& selectedFrame() const { return m_frames[static_cast<std::size_t>(m_selected)]; }
    void select(int index);

    void setCube(int index, const CubeBuffer& cube);
    // Throws std::invalid_argument for 0.
    void setDuration(int index, std::uint16_t durationMs);

    bool canInsert() const { return count() < MaxFrames; }
    bool canRemove() const { return count() > 1; }
    // `index` may be count() to append. Throws std::length_error when the strip is full.
    void insert(int index, const Frame& frame);
    // Throws std::length_error for the last remaining frame.
    Frame remove(int index);
    // Takes the frame at `from` out and puts it back so that it ends up at `to`.
    void move(int from, int to);

    // The selection stays on the same frame through insert, remove (the neighbour that takes
    // the removed frame's place when it was the selected one) and move.

    std::int64_t totalMs() const;

    bool operator==(const Sequence&) const = default;

private:
    void check(int index) const;

    std::vector<Frame> m_frames;
    int m_selected = 0;
};
