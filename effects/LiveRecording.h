#pragma once

// A live performance kept as frames: every frame the window shows, with how long it stayed,
// measured on the sound's clock so a busy program does not stretch the recording. Bounded by
// the room the animation has left.

#include "LiveRender.h"

#include <vector>

namespace effects {

class LiveRecording
{
public:
    // Keeps at most `room` frames (0 and less: none).
    explicit LiveRecording(int room);

    // A frame shown from `shownAtMs` on the sound's clock (later than the one before): the
    // previous frame lasted until then. False when the recording is full and this frame was
    // not kept.
    bool add(const CubeBuffer& cube, double shownAtMs);
    bool full() const { return static_cast<int>(m_frames.size()) >= m_room; }
    int count() const { return static_cast<int>(m_frames.size()); }
    // The frames kept, the last lasting until `endMs` (at least 1 ms); the recording is then
    // empty.
    std::vector<TimedCube> finish(double endMs);

private:
    int m_room;
    std::vector<TimedCube> m_frames;
    long long m_lastRoundedMs = 0;
};

} // namespace effects
