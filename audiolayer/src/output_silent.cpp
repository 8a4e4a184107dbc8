#include "output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vellmoor::audio {

namespace {

using Clock = std::chrono::steady_clock;

// Renders one period per period of wall-clock time. Deadlines come from the frame count, not
// from adding rounded period lengths, so the sink keeps real time over any length of play.
class SilentSink final : public AudioOutput
{
public:
    SilentSink(int rate, RenderFn render, void* user)
        : render_(render), user_(user), buffer_(kOutputPeriodFrames * kOutputChannels)
    {
        rate_ = rate;
        // A block counts as sounding from its render until the next one.
        latency_ = kOutputPeriodFrames;
    }

    ~SilentSink() override
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    bool isSilentSink() const override { return true; }
    void start() override
    {
        thread_ = std::thread([this] { run(); });
    }

private:
    Clock::time_point deadline(Clock::time_point origin, int64_t frames) const
    {
        return origin + std::chrono::nanoseconds(frames * 1'000'000'000LL / rate_);
    }

    void run()
    {
        // If the thread was held up for long (a suspended machine), start a fresh timeline
        // rather than rendering the missed time in a burst.
        constexpr auto kMaxLag = std::chrono::milliseconds(200);
        Clock::time_point origin = Clock::now();
        int64_t frames = 0;
        std::unique_lock lock(mutex_);
        while (!quit_) {
            const Clock::time_point due = deadline(origin, frames);
            if (wake_.wait_until(lock, due, [this] { return quit_; })) {
                break;
            }
            lock.unlock();
            if (Clock::now() - due > kMaxLag) {
                origin = Clock::now();
                frames = 0;
            }
            const auto start = deadline(origin, frames);
            render_(user_, buffer_.data(), kOutputPeriodFrames,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch())
                        .count());
            frames += kOutputPeriodFrames;
            // Fold whole seconds into the origin so frames * 1e9 never overflows, however long
            // the program stays open.
            if (frames >= rate_) {
                origin += std::chrono::seconds(frames / rate_);
                frames %= rate_;
            }
            lock.lock();
        }
    }

    RenderFn render_;
    void* user_;
    std::vector<float> buffer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<AudioOutput> openSilentSink(int rate, RenderFn render, void* user)
{
    return std::make_unique<SilentSink>(rate, render, user);
}

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace vellmoor::audio
