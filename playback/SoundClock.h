#pragma once

#include "PlaybackPacer.h"

#include <mutex>
#include <optional>

// A sound as the clock hears it.
class HeardSound
{
public:
    virtual ~HeardSound() = default;
    // Seconds into the sound of what the listener hears now; nothing once the sound has
    // ended or was never started.
    virtual std::optional<double> heardSeconds() const = 0;
};

// Playback time taken from a playing sound, so frames and song cannot drift apart however
// long it plays: while the sound is heard, time runs exactly as the heard position does.
// Without a sound, and after the sound has ended, it runs on by the steady clock from where
// the sound left it, without a jump. Never goes backwards: a heard position that jitters or
// is restarted behind the clock holds the clock until it catches up. Safe to use from several
// threads; the sound's heardSeconds is then called from whichever thread reads the time.
class SoundClock : public PlaybackClock
{
public:
    // Steady time until `follow`.
    SoundClock() = default;

    // From now on, the clock's time `at` is the moment `sound` is heard at `fromSeconds`;
    // the sound must outlive the following. Used at the start of playback (at = now()) and
    // when a loop takes the sound back to its start (at = the start of the new pass).
    void follow(const HeardSound& sound, TimePoint at, double fromSeconds);
    // Back to steady time, continuing from where the sound left the clock.
    void release();
    bool following() const;
    // Whether the sound followed last has ended and the clock runs on by itself.
    bool soundEnded() const;

    TimePoint now() const override;

protected:
    // The steady time the clock runs by; tests move it by hand.
    virtual TimePoint steadyNow() const { return std::chrono::steady_clock::now(); }

private:
    TimePoint nowLocked() const;

    // The frame clock reads the time from its own thread while the window follows and
    // releases sounds.
    mutable std::mutex m_mutex;
    const HeardSound* m_sound = nullptr;
    TimePoint m_at{};
    double m_from = 0;
    mutable bool m_ended = false;
    // The last time handed out and the steady time it was read at; what the clock runs on
    // from when the sound ends or is released.
    mutable bool m_read = false;
    mutable TimePoint m_last{};
    mutable TimePoint m_lastSteady{};
};
