// Where rendered sound goes: the default SDL2 output device, or, where no device can be
// opened, a silent sink that consumes audio at exactly real time so playback, level and
// spectrum behave the same without sound hardware.
#pragma once

#include <cstdint>
#include <memory>

namespace vellmoor::audio {

inline constexpr int kOutputChannels = 2;
inline constexpr int kOutputPeriodFrames = 1024;

// Fills `frames` interleaved stereo float frames. startNs is the steady-clock time at which the
// first of them starts to be consumed by the device. Called on the output's own thread.
using RenderFn = void (*)(void* user, float* out, int frames, int64_t startNs);

class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    int rate() const { return rate_; }
    // Frames the device has been given but not yet played, at the time of a render.
    int latencyFrames() const { return latency_; }
    virtual bool isSilentSink() const = 0;
    virtual void start() = 0;

protected:
    int rate_ = 44100;
    int latency_ = 0;
};

// SDL2's default output device; nullptr when SDL finds none.
std::unique_ptr<AudioOutput> openDeviceOutput(int rate, RenderFn render, void* user);
std::unique_ptr<AudioOutput> openSilentSink(int rate, RenderFn render, void* user);

int64_t steadyNowNs();

} // namespace vellmoor::audio
