#pragma once

#include "PlaybackPacer.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One picture as the cube gets it: one byte per LED, as the model's CubeBuffer.
using ClockFrame = std::array<std::uint8_t, 512>;

// Where the clock's frames go (the link to the board, the lighting network). Called from the
// clock's thread only, one frame at a time, so a sink needs no lock of its own for that.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual void sendFrame(const ClockFrame& frame) = 0;
};

// The pictures of a playback, read from the clock's thread while it plays. They must not
// change meanwhile: a copy taken at the start (the model's frames share their bytes, so the
// copy costs pointers).
class FrameSnapshot
{
public:
    virtual ~FrameSnapshot() = default;
    virtual const ClockFrame& frame(int index) const = 0;
};

// Chooses the frame that is due and hands it to the sinks, on a thread of its own that never
// waits for drawing: a window busy with the 3D view delays only its own picture, never the
// cube's. The windows are told (through `notify`, from the clock's thread) that a newer frame
// went out and read `latest()` when they get to it, so a slow window skips pictures while the
// cube gets every one.
//
// Time is read from a PlaybackClock (the steady clock, or a song's heard position); between
// two frames the thread sleeps until the next one is due. Tests drive `step()` themselves with
// a clock they move, without the thread.
class FrameClock
{
public:
    using TimePoint = PlaybackClock::TimePoint;

    // What the clock sent last and whether playback is over.
    struct State
    {
        PlaybackPacer::Position position{};
        // The last frame that went to the sinks; `position` unless the span was left.
        PlaybackPacer::Position sent{};
        bool playing = false;
        // Playback ended: past the last frame without loop, or the frame due fell outside the
        // span it was limited to (that frame is `position` and was not sent).
        bool ended = false;
        bool leftSpan = false;
    };

    // `time` must outlive the clock; it is read from the clock's thread as well, so it must
    // allow that (SoundClock does).
    explicit FrameClock(const PlaybackClock& time);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Set while stopped. Sinks must outlive the playback they are given to.
    void setSinks(std::vector<FrameSink*> sinks);
    // Called from the clock's thread after each frame went out and at the end; must be quick
    // (it posts to the windows' thread).
    void setNotify(std::function<void()> notify);

    // Prepares playback as PlaybackPacer does (and throws as it does), sending the first frame
    // at once from the calling thread. With `spanFirst`/`spanLast` (>= 0), a frame outside
    // them ends playback unsent. `frames` may be empty: positions only, nothing sent.
    void prepare(std::shared_ptr<const FrameSnapshot> frames,
                 std::vector<std::uint16_t> durationsMs, int startIndex, bool loop,
                 int spanFirst = -1, int spanLast = -1);
    // Runs the prepared playback on the clock's thread.
    void run();
    // prepare, then run.
    void start(std::shared_ptr<const FrameSnapshot> frames, std::vector<std::uint16_t> durationsMs,
               int startIndex, bool loop, int spanFirst = -1, int spanLast = -1);
    // Ends playback and waits for the thread; a frame being sent is sent to its end.
    void stop();
    void setLoop(bool loop);

    // Sends what is due now when it changed; returns when to look again, nothing once
    // playback ended. The thread's loop, callable by hand while the thread does not run.
    std::optional<TimePoint> step();

    State state() const;

private:
    void loop();

    const PlaybackClock& m_time;
    std::vector<FrameSink*> m_sinks;
    std::function<void()> m_notify;
    std::shared_ptr<const FrameSnapshot> m_frames;
    int m_spanFirst = -1;
    int m_spanLast = -1;

    // Guards the pacer, the state and the thread's wake-up; never held while sinks send.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<PlaybackPacer> m_pacer;
    State m_state;
    std::optional<std::int64_t> m_sentStep;
    bool m_quit = false;
    std::thread m_thread;
};
