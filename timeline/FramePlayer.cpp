#include "FramePlayer.h"

#include "HandlerGuard.h"

#include <QMetaObject>

#include <mutex>

namespace {

static_assert(std::is_same_v<ClockFrame, CubeBuffer>, "the clock sends the model's pictures");

// The animation's frames as they were at the start; they share their bytes with the model's,
// which copies a picture before changing it.
class SharedFrames : public FrameSnapshot
{
public:
    explicit SharedFrames(const std::vector<Frame>& frames)
    {
        m_cubes.reserve(frames.size());
        for (const Frame& f : frames)
            m_cubes.push_back(f.cube);
    }
    const ClockFrame& frame(int index) const override
    {
        return m_cubes[static_cast<std::size_t>(index)].bytes();
    }

private:
    std::vector<SharedCube> m_cubes;
};

} // namespace

// The link while the clock has it; taken away at once when the link is closed meanwhile.
class FramePlayer::LinkSink : public FrameSink
{
public:
    explicit LinkSink(LinkFrameOutput& link) : m_link(link) {}
    void sendFrame(const ClockFrame& frame) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_open)
            m_link.send(frame);
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
    }
    // Waits for a frame on its way; nothing goes out after.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }

private:
    LinkFrameOutput& m_link;
    std::mutex m_mutex;
    bool m_open = false;
};

FramePlayer::FramePlayer(const PlaybackClock& clock, QObject* parent)
    : QObject(parent), m_source(clock), m_sampled(clock, m_steady),
      m_linkSink(std::make_unique<LinkSink>(m_link)), m_clock(m_time)
{
    m_time.source = &m_source;
    m_clock.setNotify([this] {
        if (m_catchUpPosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_catchUpPosted = false;
                runGuarded([this] { catchUp(); });
            },
            Qt::QueuedConnection);
    });
}

FramePlayer::~FramePlayer()
{
    stop();
}

void FramePlayer::start(const std::vector<Frame>& frames, int startIndex, bool loop, int spanLast)
{
    std::vector<std::uint16_t> durations;
    durations.reserve(frames.size());
    for (const Frame& f : frames)
        durations.push_back(f.durationMs);
    begin(std::make_shared<SharedFrames>(frames), std::move(durations), startIndex, loop, spanLast);
}

void FramePlayer::start(std::vector<std::uint16_t> durationsMs, int startIndex, bool loop)
{
    begin(nullptr, std::move(durationsMs), startIndex, loop, -1);
}

void FramePlayer::begin(std::shared_ptr<const FrameSnapshot> frames,
                        std::vector<std::uint16_t> durations, int startIndex, bool loop,
                        int spanLast)
{
    stop();
    // The cube is the clock's while it plays; without a connection there is nothing to send.
    // Closing the link meanwhile only takes the cube away; the animation plays on.
    const bool linked = frames && m_link.take([this] { m_linkSink->close(); });
    if (linked)
        m_linkSink->open();
    m_clock.setSinks(linked ? std::vector<FrameSink*>{m_linkSink.get()}
                            : std::vector<FrameSink*>{});
    m_frames = frames;
    if (m_sampleEvery.count() > 0) {
        m_sampled.start(m_sampleEvery);
        m_time.source = &m_sampled;
    } else {
        m_time.source = &m_source;
    }
    try {
        m_clock.prepare(std::move(frames), std::move(durations), startIndex, loop,
                        spanLast >= 0 ? startIndex : -1, spanLast);
    } catch (...) {
        m_link.giveBack();
        m_sampled.stop();
        m_frames.reset();
        throw;
    }
    m_playing = true;
    ++m_playback;
    m_position = m_clock.state().position;
    m_restFrame = m_position.frame;
    // Before the window shows the first frame, which may take longer than it lasts.
    m_clock.run();
    emit showFrame(m_position.frame);
}

void FramePlayer::stop()
{
    m_clock.stop();
    m_sampled.stop();
    if (m_link.taken()) {
        // The clock may have sent a frame this window has not shown yet; the cube goes back to
        // the one shown last, where playback rests.
        if (m_frames && m_restFrame >= 0 && m_link.lastSent() != m_frames->frame(m_restFrame))
            m_link.send(m_frames->frame(m_restFrame));
        m_link.giveBack();
    }
    m_frames.reset();
    m_restFrame = -1;
    m_playing = false;
}

void FramePlayer::setLoop(bool loop)
{
    if (m_playing)
        m_clock.setLoop(loop);
}

void FramePlayer::catchUp()
{
    if (!m_playing)
        return;
    const FrameClock::State now = m_clock.state();
    // Whoever is shown a frame may stop playback or start another one; then this catch-up
    // is over.
    const std::uint64_t playback = m_playback;
    const auto over = [&] { return !playing() || m_playback != playback; };
    if (now.leftSpan && now.sent.step != m_position.step) {
        // The span's last frame, on the cube already, is where a span that ends rests.
        m_position = now.sent;
        m_restFrame = now.sent.frame;
        emit showFrame(now.sent.frame);
        if (over())
            return;
    }
    if (now.position.step != m_position.step) {
        m_position = now.position;
        // A frame outside the span was never sent.
        if (!now.leftSpan)
            m_restFrame = now.position.frame;
        emit showFrame(now.position.frame);
        if (over())
            return;
    }
    if (now.ended) {
        stop();
        emit finished();
    }
}
