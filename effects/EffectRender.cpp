#include "EffectRender.h"

#include <QThread>

#include <algorithm>

namespace effects {

namespace {

// Well above what the JavaScript engine's stack checks take for granted (about 2 MB), so
// endless recursion ends in its RangeError and not in a crash, with sanitizers too.
constexpr uint RenderStackBytes = 16u * 1024 * 1024;

} // namespace

EffectRender::EffectRender(const Effect& effect, Params params, RenderSpec spec, int ahead)
    : m_effect(effect), m_params(std::move(params)), m_spec(spec),
      m_frames(std::make_unique<CubeBuffer[]>(static_cast<std::size_t>(spec.frames))),
      m_ahead(std::max(1, ahead)), m_allowed(m_ahead)
{
    m_spec.check();
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setStackSize(RenderStackBytes);
    m_thread->start();
}

EffectRender::~EffectRender()
{
    stop();
    m_thread->wait();
}

void EffectRender::showing(int frame)
{
    {
        const std::lock_guard lock(m_mutex);
        if (frame + 1 + m_ahead <= m_allowed)
            return;
        m_allowed = frame + 1 + m_ahead;
    }
    m_moreAllowed.notify_one();
}

void EffectRender::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_maker)
            m_maker->interrupt();
    }
    m_moreAllowed.notify_one();
}

QString EffectRender::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void EffectRender::run()
{
    // Made and destroyed on this thread: a formula's engine belongs to the thread that made it.
    std::unique_ptr<FrameMaker> maker;
    QString error;
    try {
        maker = m_effect.start(m_params, m_spec);
        {
            const std::lock_guard lock(m_mutex);
            m_maker = maker.get();
            if (m_stop)
                m_maker->interrupt();
        }
        for (int i = 0; i < m_spec.frames && !m_stop; ++i) {
            {
                std::unique_lock lock(m_mutex);
                m_moreAllowed.wait(lock, [&] { return m_stop || i < m_allowed; });
            }
            if (m_stop)
                break;
            maker->next(m_frames[static_cast<std::size_t>(i)]);
            m_ready.store(i + 1, std::memory_order_release);
        }
    } catch (const EffectError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    {
        const std::lock_guard lock(m_mutex);
        m_maker = nullptr;
        // A frame cut short by stop() is no failure.
        if (!m_stop)
            m_error = error;
    }
    maker.reset();
    m_finished.store(true, std::memory_order_release);
}

} // namespace effects
