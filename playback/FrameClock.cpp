#include "FrameClock.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>

FrameClock::FrameClock(const PlaybackClock& time) : m_time(time)
{
}

FrameClock::~FrameClock()
{
    stop();
}

void FrameClock::setSinks(std::vector<FrameSink*> sinks)
{
    m_sinks = std::move(sinks);
}

void FrameClock::setNotify(std::function<void()> notify)
{
    m_notify = std::move(notify);
}

void FrameClock::prepare(std::shared_ptr<const FrameSnapshot> frames,
                         std::vector<std::uint16_t> durationsMs, int startIndex, bool loop,
                         int spanFirst, int spanLast)
{
    stop();
    auto pacer = std::make_unique<PlaybackPacer>(m_time, std::move(durationsMs), startIndex, loop);
    {
        const std::lock_guard lock(m_mutex);
        m_pacer = std::move(pacer);
        m_frames = std::move(frames);
        m_spanFirst = spanFirst;
        m_spanLast = spanLast;
        const PlaybackPacer::Position first = m_pacer->positionAt(m_pacer->startTime());
        m_state = {first, first, true, false, false};
        m_sentStep.reset();
    }
    step();
}

void FrameClock::run()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pacer || m_state.ended || m_thread.joinable())
            return;
        m_quit = false;
    }
    m_thread = std::thread([this] { loop(); });
}

void FrameClock::start(std::shared_ptr<const FrameSnapshot> frames,
                       std::vector<std::uint16_t> durationsMs, int startIndex, bool loop,
                       int spanFirst, int spanLast)
{
    prepare(std::move(frames), std::move(durationsMs), startIndex, loop, spanFirst, spanLast);
    run();
}

void FrameClock::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    m_quit = false;
    m_pacer.reset();
    m_frames.reset();
    m_state.playing = false;
}

void FrameClock::setLoop(bool loop)
{
    // The next change stays where it was (the end of a pass is also the start of the next),
    // so the thread's wait stays too.
    const std::lock_guard lock(m_mutex);
    if (m_pacer)
        m_pacer->setLoop(loop);
}

std::optional<FrameClock::TimePoint> FrameClock::step()
{
    PlaybackPacer::Position due{};
    std::shared_ptr<const FrameSnapshot> frames;
    bool ended = false;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pacer || m_state.ended)
            return std::nullopt;
        due = m_pacer->positionAt(m_time.now());
        if (m_sentStep == due.step) {
            if (!due.finished)
                return due.nextChange;
            m_state.ended = true;
            m_state.playing = false;
            ended = true;
        } else if (m_spanLast >= 0 && (due.frame > m_spanLast || due.frame < m_spanFirst)) {
            m_state.position = due;
            m_state.playing = false;
            m_state.ended = true;
            m_state.leftSpan = true;
            ended = true;
        } else {
            frames = m_frames;
        }
    }
    if (!ended) {
        if (frames)
            for (FrameSink* sink : m_sinks)
                sink->sendFrame(frames->frame(due.frame));
        const std::lock_guard lock(m_mutex);
        m_sentStep = due.step;
        m_state.position = due;
        m_state.sent = due;
        if (due.finished) {
            m_state.ended = true;
            m_state.playing = false;
            ended = true;
        }
    }
    if (m_notify)
        m_notify();
    return ended ? std::nullopt : std::optional<TimePoint>(due.nextChange);
}

namespace {

// A loaded machine can keep a woken thread waiting for a whole time slice, far longer than a
// frame. The clock's thread sleeps nearly all the time and sends a few hundred bytes when it
// wakes, so it asks to run first; where the system refuses (no permission), it runs as any
// thread does.
void askToRunFirst()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

} // namespace

void FrameClock::loop()
{
    askToRunFirst();
    for (;;) {
        const std::optional<TimePoint> next = step();
        std::unique_lock lock(m_mutex);
        if (m_quit || !next)
            return;
        // The clock may be a song's position; the thread sleeps by steady time for as long
        // as that clock says is left, and looks again.
        const auto left = std::max(PlaybackPacer::Duration::zero(),
                                   PlaybackPacer::Duration(*next - m_time.now()));
        m_wake.wait_until(lock, std::chrono::steady_clock::now() + left, [this] { return m_quit; });
        if (m_quit)
            return;
    }
}

FrameClock::State FrameClock::state() const
{
    const std::lock_guard lock(m_mutex);
    return m_state;
}
