// The recording side of the audio layer: the sound server's capture devices (the computer's
// own playback among them, as "Monitor of ..." sources) and one running recording.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture_buffer.h"
#include "history.h"
#include "spectrum.h"

namespace vellmoor::audio {

inline constexpr uint32_t kDeviceEnabled = 1;
inline constexpr uint32_t kDeviceDefault = 2;
inline constexpr uint32_t kDeviceInit = 4;
inline constexpr uint32_t kDeviceMonitor = 8;
inline constexpr uint32_t kDeviceDefaultMonitor = 16;
inline constexpr uint32_t kSampleFloat = 0x100;
// PulseAudio and PipeWire name the source that carries a sink's sound this way.
inline constexpr const char* kMonitorPrefix = "Monitor of ";

// The flags of a capture device by its name, beside the names of the server's default input
// and output (empty when it has none). Names are the server's, of any length and content.
inline uint32_t captureFlagsOf(const std::string& name, const std::string& defaultInput,
                               const std::string& defaultOutput)
{
    const std::string prefix = kMonitorPrefix;
    const bool monitor = name.rfind(prefix, 0) == 0;
    uint32_t flags = kDeviceEnabled;
    if (monitor)
        flags |= kDeviceMonitor;
    if (!defaultInput.empty() && name == defaultInput)
        flags |= kDeviceDefault;
    if (monitor && !defaultOutput.empty() &&
        name.compare(prefix.size(), std::string::npos, defaultOutput) == 0)
        flags |= kDeviceDefaultMonitor;
    return flags;
}

struct CaptureDevice
{
    std::string name;
    uint32_t flags = 0;
};

struct CaptureList
{
    std::string driver;
    std::vector<CaptureDevice> devices;
};

// Asks the sound server afresh. Empty when there is no server (or no input at all).
CaptureList readCaptureDevices();

// Called on the capture thread with each block in the caller's format; false stops it.
using RecordProc = int (*)(uint32_t handle, const void* buffer, uint32_t length, void* user);

struct RecordFormat
{
    int rate = 0;     // 0: the device's own
    int channels = 0; // 0: the device's own
    bool asFloat = false;
};

class Recorder
{
public:
    // deviceName empty: the server's default input. nullptr when it cannot be opened.
    static std::unique_ptr<Recorder> open(uint32_t handle, const std::string& deviceName,
                                          RecordFormat format, RecordProc proc, void* user);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    uint32_t handle() const { return handle_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // False once stopped by its callback or when the device went away.
    bool active() const;
    // Peak of the newest 20 ms, as a level word; kError when not active.
    uint32_t level();
    // FFT request: the newest 512 frames. Any other request pulls buffered bytes (pull mode).
    uint32_t data(void* buffer, uint32_t request);
    uint64_t droppedBytes();
    int64_t capturedFrames();
    int blockFrames() const { return blockFrames_; }

private:
    Recorder() = default;
    static void callback(void* user, uint8_t* stream, int len);
    void take(const float* frames, int count);

    uint32_t handle_ = 0;
    uint32_t device_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    int blockFrames_ = 0;
    bool asFloat_ = false;
    RecordProc proc_ = nullptr;
    void* user_ = nullptr;
    std::atomic<bool> stoppedByProc_{false};

    std::mutex mutex_; // history_, pending_, captured_
    HistoryRing history_;
    DropOldestBuffer pending_;
    int64_t captured_ = 0;
    std::vector<uint8_t> converted_;

    std::mutex spectrumMutex_;
    Spectrum spectrum_;
};

} // namespace vellmoor::audio
