#pragma once

#include "FrameClock.h"
#include "LinkFrameOutput.h"
#include "PlaybackPacer.h"
#include "SampledClock.h"
#include "Sequence.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

// Plays frames by their durations on the frame clock's thread: the connected cube gets each
// frame when it is due, whatever this program's windows are busy with; the windows are told
// the latest frame (showFrame) when they get to it, so frames a busy window passed over are
// skipped there, never on the cube.
class FramePlayer : public QObject
{
    Q_OBJECT
public:
    explicit FramePlayer(const PlaybackClock& clock, QObject* parent = nullptr);
    ~FramePlayer() override;

    bool playing() const { return m_playing; }
    // Shows `startIndex` at once (through showFrame) and the rest as they fall due. Throws
    // std::invalid_argument as PlaybackPacer does. The frames are a copy taken now, so editing
    // the animation meanwhile cannot change what plays. With `spanLast` >= 0 the frames
    // played stay within startIndex..spanLast: the first one due outside it is not sent to
    // the cube, only announced through showFrame, and playback ends there.
    void start(const std::vector<Frame>& frames, int startIndex, bool loop, int spanLast = -1);
    // Positions only, nothing sent to the cube.
    void start(std::vector<std::uint16_t> durationsMs, int startIndex, bool loop);
    // Stops where it is; the frame showing stays, and the cube gets it back should the clock
    // have sent a later one meanwhile. Emits nothing.
    void stop();
    // Whether the frames start over after the pass playing now; see PlaybackPacer::setLoop.
    void setLoop(bool loop);
    // The clock is read on a thread of its own every `every` and the frame clock goes by
    // those readings (see SampledClock): for a clock that may block when read, as a song's
    // heard position does. Zero (as at first): read directly. Counts from the next start.
    void sampleClock(std::chrono::microseconds every) { m_sampleEvery = every; }
    // The position of the frame showFrame announced last.
    const PlaybackPacer::Position& position() const { return m_position; }

signals:
    void showFrame(int frame);
    // After the last frame's time, without loop.
    void finished();

private:
    class LinkSink;
    void begin(std::shared_ptr<const FrameSnapshot> frames, std::vector<std::uint16_t> durations,
               int startIndex, bool loop, int spanLast);
    // Windows' thread: catches up with what the clock sent.
    void catchUp();

    // The frame clock's time: the clock given, or its readings.
    struct Time : PlaybackClock
    {
        const PlaybackClock* source = nullptr;
        TimePoint now() const override { return source->now(); }
    };
    const PlaybackClock& m_source;
    SteadyPlaybackClock m_steady;
    SampledClock m_sampled;
    std::chrono::microseconds m_sampleEvery{0};
    Time m_time;
    std::unique_ptr<LinkSink> m_linkSink;
    std::shared_ptr<const FrameSnapshot> m_frames;
    // The last frame both sent and shown here.
    int m_restFrame = -1;
    LinkFrameOutput m_link;
    FrameClock m_clock;
    // The clock asks for one catch-up at a time; a busy window gets one, not a queue of them.
    std::atomic<bool> m_catchUpPosted{false};
    bool m_playing = false;
    // Counts the starts, so a catch-up knows when a new playback replaced its own.
    std::uint64_t m_playback = 0;
    PlaybackPacer::Position m_position{};
};
