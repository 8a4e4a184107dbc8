// Keeps a test from hanging for good when the code under test waits on a FIFO that has no
// writer: after a generous grace period a watchdog opens the FIFO for writing, which lets a
// reader stuck in open() go on (it then reads the end of the file), and notes that it had to.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vellmoor::audio::testing {

class FifoRescue
{
public:
    explicit FifoRescue(std::string fifo, std::chrono::seconds grace = std::chrono::seconds(10))
        : fifo_(std::move(fifo)), watchdog_([this, grace] { watch(grace); })
    {
    }
    ~FifoRescue() { finish(); }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    // Ends the watch; true when the watched code had to be released by a writer.
    bool finish()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable()) {
            watchdog_.join();
        }
        return rescued_;
    }

private:
    void watch(std::chrono::seconds grace)
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, grace, [this] { return done_; })) {
            return;
        }
        // Opening the write end succeeds only while a reader has the FIFO open.
        while (!done_) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                rescued_ = true;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
        }
    }

    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread watchdog_;
};

} // namespace vellmoor::audio::testing
