#pragma once

#include "RecoveryStore.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThreadPool;

// Writes a program's recovery copy off the UI thread. The caller hands over a snapshot of
// the animation (its frames share their pictures, so the snapshot costs a pointer per frame)
// and goes on at once; the durable write of up to 51 MB happens on the writer's own thread
// through the store's safe file code. A snapshot handed over while a write runs waits for it,
// and only the newest one waiting is written: the copy is always a whole animation, the
// latest one or the one before.
class RecoveryWriter
{
public:
    // Runs a job somewhere other than the calling thread. Tests hand in one that keeps the
    // job until they run it themselves.
    using Executor = std::function<void(std::function<void()>)>;

    // Without an executor: one thread of the writer's own.
    explicit RecoveryWriter(RecoveryStore& store, Executor executor = {});
    // Waits for a write in progress: the store must outlive every write.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    void write(const Sequence& sequence, const RecoveryStore::Context& context);
    // Whether a write runs or waits.
    bool busy() const;
    // Returns once no write runs or waits (the program ends, or writes a copy itself next).
    void waitForIdle();
    // The copy is no longer wanted: a snapshot still waiting is dropped, a write in progress
    // finished, then the copy removed.
    void remove();
    // What made the last failed write fail, once; nothing when every write since went well.
    std::optional<QString> takeError();

private:
    struct Snapshot
    {
        Sequence sequence;
        RecoveryStore::Context context;
    };
    void drain();

    RecoveryStore& m_store;
    std::unique_ptr<QThreadPool> m_pool;
    Executor m_executor;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_running = false;
    std::optional<Snapshot> m_waiting;
    std::vector<Snapshot> m_replaced;
    std::optional<QString> m_error;
};
