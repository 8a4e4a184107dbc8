#pragma once

#include "Effect.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;

namespace effects {

// Makes one run of an effect's frames on a thread of its own, so a slow formula never holds
// the window still; the frames made so far can be read while the rest are made. The thread
// has a stack of its own size: the JavaScript engine's recursion limit assumes a few MB.
class EffectRender
{
public:
    // Starts at once; `effect` must outlive this.
    EffectRender(const Effect& effect, Params params, RenderSpec spec);
    // Stops the thread (interrupting a formula's frame in progress) and waits for it.
    ~EffectRender();
    EffectRender(const EffectRender&) = delete;
    EffectRender& operator=(const EffectRender&) = delete;

    const RenderSpec& spec() const { return m_spec; }
    // Frames 0 .. ready()-1 are made and no longer change.
    int ready() const { return m_ready.load(std::memory_order_acquire); }
    const CubeBuffer& frame(int index) const { return m_frames[static_cast<std::size_t>(index)]; }
    // All frames made, or failed, or stopped.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Why it failed; empty unless it did. Read it once finished() is true.
    QString error() const;

    void stop();

private:
    void run();

    const Effect& m_effect;
    const Params m_params;
    const RenderSpec m_spec;
    std::unique_ptr<CubeBuffer[]> m_frames;
    std::atomic<int> m_ready{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex; // guards m_maker's interrupt and m_error
    FrameMaker* m_maker = nullptr;
    QString m_error;
    std::unique_ptr<QThread> m_thread;
};

} // namespace effects
