#pragma once

// When the bridge out sends the cube: at once when it changed, and again after a quiet
// spell, because receivers give a source up after a few seconds without packets (E1.31 after
// 2.5 s) and a cube that stands still must not go dark there. Times come from the caller.

#include "Frames.h"

#include <cstdint>
#include <optional>

class SendPacer
{
public:
    // Below one second with room for the timer that asks.
    static constexpr std::int64_t KeepAliveMs = 900;

    bool due(const lightnet::LedFrame& frame, std::int64_t nowMs) const;
    void sent(const lightnet::LedFrame& frame, std::int64_t nowMs);
    // How long a frame that does not change may wait before it goes out again.
    std::int64_t msUntilKeepAlive(std::int64_t nowMs) const;
    // The next frame goes out whatever it holds (a new target, protocol or universe).
    void reset() { m_last.reset(); }

private:
    std::optional<lightnet::LedFrame> m_last;
    std::int64_t m_lastMs = 0;
};
