#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// Where playback is. The program reads std::chrono::steady_clock; tests hand in a clock
// they move by hand.
class PlaybackClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~PlaybackClock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyPlaybackClock : public PlaybackClock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Paces playback of frames with the given durations, from `startIndex` to the last frame
// and, with `loop`, from the first again, for ever. Every frame's start is computed from
// the start time and the durations before it, never from when the previous frame was
// actually shown, so late timer ticks do not add up.
class PlaybackPacer
{
public:
    using TimePoint = PlaybackClock::TimePoint;
    using Duration = std::chrono::nanoseconds;

    struct Position
    {
        int frame;            // the frame to show
        std::int64_t step;    // how many frames were shown before it since the start
        TimePoint shownFrom;  // when it became due
        TimePoint nextChange; // when the next frame is due, or the end
        bool finished;        // past the last frame without loop; `frame` is the last
    };

    // Starts now by `clock`, which must outlive the pacer. Throws std::invalid_argument for
    // no frames, a duration of 0 or a start index outside them.
    PlaybackPacer(const PlaybackClock& clock, std::vector<std::uint16_t> durationsMs,
                  int startIndex, bool loop);

    TimePoint startTime() const { return m_start; }
    Position position() const { return positionAt(m_clock.now()); }
    Position positionAt(TimePoint t) const;
    // Time until the next change, never negative; what a single-shot timer waits.
    Duration untilNextChange() const;
    // Whether another pass follows the one playing now. Read at the end of each pass, so
    // the last call before that end counts; after the end nothing changes any more. The
    // times of the frames still to come in this pass stay as they were.
    void setLoop(bool loop);

private:
    // The frame covering `offset` into one pass over frames [0, count), found by bisection.
    int frameAt(Duration offset) const;
    // Which pass `t` falls in: 0 from the start frame to the end of the strip, then one for
    // each time round from the first frame.
    std::int64_t passAt(TimePoint t) const;

    const PlaybackClock& m_clock;
    std::vector<std::uint16_t> m_durations;
    std::vector<Duration> m_startOf; // start of each frame within one pass from frame 0
    Duration m_cycle{};
    int m_startIndex;
    // Playback ends with this pass; "for ever" while looping.
    std::int64_t m_lastPass;
    TimePoint m_start;
};
