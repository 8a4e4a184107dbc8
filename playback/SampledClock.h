#pragma once

#include "PlaybackPacer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A clock that may block when read (a song's heard position sits behind the audio layer's
// lock, which its mixing thread holds while it mixes), read on a thread of its own; now()
// answers at once from the last reading and the steady time since. The source runs at real
// speed, so the answer is as good as a fresh reading, and a thread with a deadline never waits
// for the source's lock. Never goes backwards: a reading behind the answers already given
// holds the clock until it catches up.
class SampledClock : public PlaybackClock
{
public:
    // Both clocks must outlive this one and allow reading from another thread; `steady` is
    // the time readings are carried on by (std::chrono::steady_clock in the program).
    SampledClock(const PlaybackClock& source, const PlaybackClock& steady);
    ~SampledClock() override;
    SampledClock(const SampledClock&) = delete;
    SampledClock& operator=(const SampledClock&) = delete;

    // Reads the source now, then every `every` on the clock's own thread until stop().
    void start(std::chrono::microseconds every);
    void stop();
    // Reads the source now, as the thread does.
    void sample();

    TimePoint now() const override;

private:
    const PlaybackClock& m_source;
    const PlaybackClock& m_steady;
    mutable std::mutex m_mutex;
    TimePoint m_read{};       // the source's last reading
    TimePoint m_readSteady{}; // steady time when it was read
    mutable TimePoint m_last{};
    mutable bool m_answered = false;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_thread;
};
