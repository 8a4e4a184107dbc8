/*
 * A thread takes readings from the source at intervals, and now() extends the newest by the steady
 * time passed since, so callers wait only for the short lock on the stored pair, not for the
 * source.
 */
#include "SampledClock.h"

#include <algorithm>

SampledClock::SampledClock(const PlaybackClock& source, const PlaybackClock& steady)
    : m_source(source), m_steady(steady)
{
}

SampledClock::~SampledClock()
{
    stop();
}

void SampledClock::start(std::chrono::microseconds every)
{
    stop();
    sample();
    m_thread = std::thread([this, every] {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, every, [this] { return m_quit; })) {
            lock.unlock();
            sample();
            lock.lock();
        }
    });
}

void SampledClock::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the thread cannot miss it between checking m_quit and sleeping.
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    m_quit = false;
}

void SampledClock::sample()
{
    // Read outside the lock: this is the read that may wait.
    const TimePoint read = m_source.now();
    const TimePoint steady = m_steady.now();
    const std::lock_guard lock(m_mutex);
    m_read = read;
    m_readSteady = steady;
}

PlaybackClock::TimePoint SampledClock::now() const
{
    const TimePoint steady = m_steady.now();
    const std::lock_guard lock(m_mutex);
    // A sample stored after steady was read above can carry a later steady time; that gap counts
    // as zero.
    const TimePoint t = m_read + std::max(TimePoint::duration::zero(), steady - m_readSteady);
    m_last = m_answered ? std::max(m_last, t) : t;
    m_answered = true;
    return m_last;
}
