#include "SoundClock.h"

#include <algorithm>

void SoundClock::follow(const HeardSound& sound, TimePoint at, double fromSeconds)
{
    const std::lock_guard lock(m_mutex);
    m_sound = &sound;
    m_at = at;
    m_from = fromSeconds;
    m_ended = false;
}

void SoundClock::release()
{
    const std::lock_guard lock(m_mutex);
    nowLocked(); // the last reading, where steady time goes on from
    m_sound = nullptr;
}

bool SoundClock::following() const
{
    const std::lock_guard lock(m_mutex);
    return m_sound != nullptr;
}

bool SoundClock::soundEnded() const
{
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

PlaybackClock::TimePoint SoundClock::now() const
{
    const std::lock_guard lock(m_mutex);
    return nowLocked();
}

PlaybackClock::TimePoint SoundClock::nowLocked() const
{
    const TimePoint steady = steadyNow();
    TimePoint t = m_read ? m_last + (steady - m_lastSteady) : steady;
    if (m_sound && !m_ended) {
        if (const std::optional<double> heard = m_sound->heardSeconds()) {
            // Rounded, not cut: 0.35 - 0.1 is a hair under 0.25 in doubles.
            t = m_at + std::chrono::round<PlaybackClock::TimePoint::duration>(
                           std::chrono::duration<double>(*heard - m_from));
        } else {
            // The sound ended between the last reading and this one: the clock goes on from
            // the last heard time, by steady time.
            m_ended = true;
        }
    }
    if (m_read)
        t = std::max(t, m_last);
    m_read = true;
    m_last = t;
    m_lastSteady = steady;
    return t;
}
