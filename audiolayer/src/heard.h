// Where the listener is: the device holds buffered audio, so the newest rendered frame is not
// what sounds now. These helpers turn the render bookkeeping into "the frame heard at time t".
#pragma once

#include <algorithm>
#include <cstdint>

namespace vellmoor::audio {

struct OutputClock
{
    int64_t handedFrames = 0;  // device frames rendered so far
    int64_t latencyFrames = 0; // frames the device holds before they sound
    int64_t lastRenderNs = 0;  // steady-clock time of the last render
    int rate = 44100;
};

// Device frame sounding at nowNs: rendered − buffered + time since the last render, kept
// between the oldest frame the device can still hold and the newest one it was given.
inline int64_t heardDeviceFrame(const OutputClock& clock, int64_t nowNs)
{
    const int64_t elapsedNs = std::max<int64_t>(nowNs - clock.lastRenderNs, 0);
    const int64_t elapsed = static_cast<int64_t>(static_cast<double>(elapsedNs) * clock.rate / 1e9);
    const int64_t oldest = clock.handedFrames - clock.latencyFrames;
    return std::clamp(oldest + elapsed, oldest, clock.handedFrames);
}

// A stream's own position: its file position fileAtAnchor was reached at device frame
// deviceAnchor, and it advances fileRate/deviceRate file frames per device frame.
inline double heardStreamFrame(double fileAtAnchor, int64_t deviceAnchor, int64_t heardDevice,
                               double fileFramesPerDeviceFrame)
{
    return fileAtAnchor -
           static_cast<double>(deviceAnchor - heardDevice) * fileFramesPerDeviceFrame;
}

} // namespace vellmoor::audio
