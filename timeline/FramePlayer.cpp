#include "FramePlayer.h"

#include "HandlerGuard.h"

#include <chrono>

FramePlayer::FramePlayer(const PlaybackClock& clock, QObject* parent)
    : QObject(parent), m_clock(clock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { runGuarded([this] { tick(); }); });
}

FramePlayer::~FramePlayer() = default;

void FramePlayer::start(std::vector<std::uint16_t> durationsMs, int startIndex, bool loop)
{
    stop();
    m_pacer = std::make_unique<PlaybackPacer>(m_clock, std::move(durationsMs), startIndex, loop);
    m_position = m_pacer->positionAt(m_pacer->startTime());
    emit showFrame(m_position.frame);
    if (playing())
        scheduleNext();
}

void FramePlayer::stop()
{
    m_timer.stop();
    m_pacer.reset();
}

void FramePlayer::setLoop(bool loop)
{
    // The next change stays where it was (the end of a pass is also the start of the next),
    // so the timer waiting for it stays too.
    if (m_pacer)
        m_pacer->setLoop(loop);
}

void FramePlayer::tick()
{
    if (!m_pacer)
        return;
    const PlaybackPacer::Position now = m_pacer->position();
    if (now.finished) {
        // A late wake-up may already be past the end; frames on the way may be skipped, but
        // the animation always comes to rest on its last frame.
        if (now.step != m_position.step) {
            m_position = now;
            emit showFrame(now.frame);
            if (!playing()) // stopped by whoever showed the frame
                return;
        }
        stop();
        emit finished();
        return;
    }
    if (now.step != m_position.step) {
        m_position = now;
        emit showFrame(now.frame);
        if (!playing()) // stopped by whoever showed the frame
            return;
    }
    scheduleNext();
}

void FramePlayer::scheduleNext()
{
    // Rounded up: a timer that wakes before the change would only have to wait again.
    using namespace std::chrono;
    const auto wait = ceil<milliseconds>(m_pacer->untilNextChange());
    m_timer.start(wait);
}
