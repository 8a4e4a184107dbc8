#pragma once

#include "Effect.h"

#include <QString>

#include <atomic>
#include <condition_variable>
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
    // Starts at once; `effect` must outlive this. With `ahead`, the thread makes at most that
    // many frames past the one last passed to showing(), so a preview of a slow formula does
    // not keep a processor busy with frames far in its future.
    EffectRender(const Effect& effect, Params params, RenderSpec spec,
                 int ahead = RenderSpec::MaxFrames);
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

    // The frame being shown now; lets the thread go `ahead` frames further.
    void showing(int frame);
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
    const int m_ahead;
    mutable std::mutex m_mutex; // guards m_maker's interrupt, m_error and m_allowed
    std::condition_variable m_moreAllowed;
    int m_allowed; // frames the thread may make before it waits
    FrameMaker* m_maker = nullptr;
    QString m_error;
    std::unique_ptr<QThread> m_thread;
};

} // namespace effects
