#pragma once

// Between a fast producer (frames from the network) and a slow consumer (the cube link): one
// slot that always holds the newest frame not yet taken. A new frame replaces a waiting one,
// so nothing piles up and nothing older than an already taken frame can come out later.

#include "Frames.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace lightnet {

class FrameMailbox
{
public:
    void put(const LedFrame& frame);
    // The waiting frame, which leaves the box; nothing when none arrived since the last take.
    std::optional<LedFrame> take();
    bool waiting() const;
    // Frames replaced before anyone took them.
    std::uint64_t replaced() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::optional<LedFrame> m_frame;
    std::uint64_t m_replaced = 0;
};

} // namespace lightnet
