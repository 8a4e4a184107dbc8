// The playing side of the audio layer: one output, the open streams, and the questions the
// user interface asks about them. Every public method may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "decode_stream.h"
#include "heard.h"
#include "output.h"
#include "spectrum.h"
#include "stream.h"

namespace vellmoor::audio {

inline constexpr uint32_t kError = 0xFFFFFFFFu;
inline constexpr uint32_t kFft512Request = 0x80000001u;
inline constexpr uint32_t kTagId3v1 = 0u;
inline constexpr int kLevelWindowMs = 20;
// What a stream hands out per sample in the layer's default 16-bit sample format; positions
// and lengths count in these bytes.
inline constexpr uint32_t kBytesPerSample = 2;
inline constexpr uint32_t kStreamDecode = 0x200000u;
inline constexpr uint32_t kDataFloat = 0x40000000u;
inline constexpr uint32_t kPosByte = 0u;
inline constexpr uint64_t kQwordError = ~uint64_t{0};

struct ChannelInfo
{
    uint32_t freq = 0;
    uint32_t chans = 0;
    uint32_t flags = 0;
};

enum class OutputChoice
{
    DeviceOrSilent, // the default device; the silent sink where there is none
    Silent,
};

// What the tests and the benchmark look at from outside.
struct StreamProbe
{
    bool found = false;
    bool audible = false;
    double heardFrame = 0.0;
    int64_t decodedFrames = 0;
    int rate = 0;
};

class Engine
{
public:
    // nullptr when no output could be started at all.
    static std::unique_ptr<Engine> create(OutputChoice choice, int rate);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool usesSilentSink() const { return output_->isSilentSink(); }

    uint32_t openStream(const char* path, uint32_t flags = 0);
    bool freeStream(uint32_t handle);
    bool play(uint32_t handle, bool restart);
    bool stop(uint32_t handle);
    uint32_t level(uint32_t handle);
    uint32_t data(uint32_t handle, void* buffer, uint32_t request);
    const char* tags(uint32_t handle, uint32_t type);
    StreamProbe probe(uint32_t handle);

    bool info(uint32_t handle, ChannelInfo& out);
    // Byte positions (kPosByte); kQwordError for an unknown handle or mode.
    uint64_t length(uint32_t handle, uint32_t mode);
    uint64_t position(uint32_t handle, uint32_t mode);
    bool setPosition(uint32_t handle, uint64_t pos, uint32_t mode);

private:
    Engine() = default;
    static void render(void* user, float* out, int frames, int64_t startNs);
    Stream* findLocked(uint32_t handle);
    std::shared_ptr<DecodeStream> findDecoder(uint32_t handle);
    uint32_t decodeData(DecodeStream& stream, void* buffer, uint32_t request);
    // The stream when it is sounding now, with the file frame being heard.
    Stream* audibleLocked(uint32_t handle, double& heardFrame);

    std::mutex mutex_; // streams_, clock_ and all stream play state
    std::map<uint32_t, std::unique_ptr<Stream>> streams_;
    // Shared so a read in progress keeps its stream alive through a free on another thread.
    std::map<uint32_t, std::shared_ptr<DecodeStream>> decoders_;
    OutputClock clock_;
    std::unique_ptr<AudioOutput> output_;

    std::mutex spectrumMutex_;
    Spectrum spectrum_;
};

} // namespace vellmoor::audio
