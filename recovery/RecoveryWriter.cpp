#include "RecoveryWriter.h"

#include "AppError.h"

#include <QThreadPool>

RecoveryWriter::RecoveryWriter(RecoveryStore& store, Executor executor)
    : m_store(store), m_executor(std::move(executor))
{
    if (!m_executor) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(1);
        m_executor = [pool = m_pool.get()](std::function<void()> job) {
            pool->start(std::move(job));
        };
    }
}

RecoveryWriter::~RecoveryWriter()
{
    // A job that was handed to a test's executor and never run is not waited for.
    if (m_pool)
        m_pool->waitForDone();
}

void RecoveryWriter::write(const Sequence& sequence, const RecoveryStore::Context& context)
{
    Snapshot snapshot{sequence, context};
    {
        const std::lock_guard lock(m_mutex);
        // A snapshot replaced before it was written is freed by the writer's thread: letting
        // go of 100,000 frames is no work for the UI thread either.
        if (m_waiting)
            m_replaced.push_back(std::move(*m_waiting));
        m_waiting = std::move(snapshot);
        if (m_running)
            return;
        m_running = true;
    }
    m_executor([this] { drain(); });
}

void RecoveryWriter::drain()
{
    for (;;) {
        std::optional<Snapshot> next;
        std::vector<Snapshot> replaced;
        {
            std::unique_lock lock(m_mutex);
            replaced.swap(m_replaced);
            if (!m_waiting) {
                m_running = false;
                m_idle.notify_all();
                return;
            }
            next = std::exchange(m_waiting, std::nullopt);
        }
        replaced.clear();
        std::optional<QString> failure;
        try {
            m_store.save(next->sequence, next->context);
        } catch (const AppError& e) {
            failure = e.text();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        next.reset();
        const std::lock_guard lock(m_mutex);
        if (failure)
            m_error = failure;
    }
}

bool RecoveryWriter::busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

void RecoveryWriter::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running; });
}

void RecoveryWriter::remove()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_waiting)
            m_replaced.push_back(std::move(*m_waiting));
        m_waiting.reset();
        m_idle.wait(lock, [this] { return !m_running; });
    }
    m_store.removeOwnFile();
}

std::optional<QString> RecoveryWriter::takeError()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_error, std::nullopt);
}
