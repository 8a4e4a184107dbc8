#include "capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include <SDL.h>

#include "engine.h"

namespace vellmoor::audio {

namespace {

// About 10 ms at the usual rates: short enough for light that follows a click, long enough
// that the capture thread is not woken for every few samples.
constexpr int kBlockFrames = 512;
// What level and FFT requests can look back at.
constexpr int kHistorySeconds = 1;
// What a program that pulls may fall behind by before the oldest audio is dropped.
constexpr int kPendingSeconds = 2;

// SDL lists a sink's monitor as a capture device only when asked before its audio starts; the
// playback side asks the same, so whichever starts SDL's audio first, the list is complete.
bool startSdlAudio()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// As the playback side does: the layer may be unloaded, so SDL goes once nobody uses it.
void stopSdlAudio()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

std::string defaultName(int capture)
{
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, capture) != 0 || name == nullptr)
        return {};
    std::string result = name;
    SDL_free(name);
    return result;
}

// The rate and channels the device itself delivers. SDL would otherwise open the device at
// whatever we ask and let the server convert.
bool nativeSpec(const std::string& name, SDL_AudioSpec& spec)
{
    if (name.empty()) {
        char* found = nullptr;
        const bool ok = SDL_GetDefaultAudioInfo(&found, &spec, 1) == 0;
        SDL_free(found);
        return ok;
    }
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* listed = SDL_GetAudioDeviceName(i, 1);
        if (listed != nullptr && name == listed)
            return SDL_GetAudioDeviceSpec(i, 1, &spec) == 0;
    }
    return false;
}

} // namespace

CaptureList readCaptureDevices()
{
    CaptureList list;
    if (!startSdlAudio()) {
        stopSdlAudio();
        return list;
    }
    if (const char* driver = SDL_GetCurrentAudioDriver())
        list.driver = driver;
    const std::string defaultInput = defaultName(1);
    const std::string defaultOutput = defaultName(0);
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        if (name == nullptr)
            continue;
        CaptureDevice device{name, captureFlagsOf(name, defaultInput, defaultOutput)};
        list.devices.push_back(std::move(device));
    }
    stopSdlAudio();
    return list;
}

std::unique_ptr<Recorder> Recorder::open(uint32_t handle, const std::string& deviceName,
                                         RecordFormat format, RecordProc proc, void* user)
{
    if (format.rate < 0 || format.channels < 0 || format.channels > kMaxChannels)
        return nullptr;
    if (!startSdlAudio()) {
        stopSdlAudio();
        return nullptr;
    }
    std::unique_ptr<Recorder> recorder(new Recorder());
    recorder->handle_ = handle;
    recorder->proc_ = proc;
    recorder->user_ = user;
    recorder->asFloat_ = format.asFloat;

    const char* name = deviceName.empty() ? nullptr : deviceName.c_str();
    SDL_AudioSpec native{};
    if (!nativeSpec(deviceName, native)) {
        native.freq = 48000;
        native.channels = 2;
    }
    SDL_AudioSpec want{};
    int allowed = 0;
    // Without a wish the device's own rate and channels come through unconverted.
    want.freq = format.rate > 0 ? format.rate : native.freq;
    want.channels = static_cast<Uint8>(
        format.channels > 0 ? format.channels : std::clamp<int>(native.channels, 1, kMaxChannels));
    if (format.rate == 0)
        allowed |= SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    if (format.channels == 0)
        allowed |= SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    // Whatever the device delivers (16-bit, float, 24-bit), SDL hands us float.
    want.format = AUDIO_F32SYS;
    want.samples = kBlockFrames;
    want.callback = &Recorder::callback;
    want.userdata = recorder.get();
    SDL_AudioSpec have{};
    recorder->device_ = SDL_OpenAudioDevice(name, 1, &want, &have, allowed);
    if (recorder->device_ == 0) {
        stopSdlAudio();
        return nullptr;
    }
    recorder->rate_ = have.freq;
    recorder->channels_ = std::clamp<int>(have.channels, 1, kMaxChannels);
    recorder->blockFrames_ = have.samples;
    recorder->history_.reset(recorder->channels_, recorder->rate_ * kHistorySeconds);
    const size_t frameBytes = static_cast<size_t>(recorder->channels_) *
                              (format.asFloat ? sizeof(float) : sizeof(int16_t));
    recorder->pending_.reset(frameBytes * static_cast<size_t>(recorder->rate_) * kPendingSeconds,
                             frameBytes);
    SDL_PauseAudioDevice(recorder->device_, 0);
    return recorder;
}

Recorder::~Recorder()
{
    // Waits for a running callback, so nothing writes into a dead recorder.
    SDL_CloseAudioDevice(device_);
    stopSdlAudio();
}

bool Recorder::active() const
{
    return !stoppedByProc_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

void Recorder::callback(void* user, uint8_t* stream, int len)
{
    auto* self = static_cast<Recorder*>(user);
    const int frames = len / static_cast<int>(sizeof(float) * self->channels_);
    self->take(reinterpret_cast<const float*>(stream), frames);
}

void Recorder::take(const float* frames, int count)
{
    if (stoppedByProc_)
        return;
    const size_t samples = static_cast<size_t>(count) * channels_;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frames);
    size_t length = samples * sizeof(float);
    if (!asFloat_) {
        converted_.resize(samples * sizeof(int16_t));
        floatToInt16(frames, samples, reinterpret_cast<int16_t*>(converted_.data()));
        bytes = converted_.data();
        length = converted_.size();
    }
    {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i)
            history_.push(frames + static_cast<ptrdiff_t>(i) * channels_);
        captured_ += count;
        if (proc_ == nullptr)
            pending_.write(bytes, length);
    }
    // Outside the lock: the program's callback may ask for the level meanwhile.
    if (proc_ != nullptr && proc_(handle_, bytes, static_cast<uint32_t>(length), user_) == 0)
        stoppedByProc_ = true;
}

uint32_t Recorder::level()
{
    if (!active())
        return kError;
    std::lock_guard lock(mutex_);
    const int frames = static_cast<int>(std::lround(rate_ * kLevelWindowMs / 1000.0));
    return levelWord(peakOver(history_, history_.end(), frames));
}

uint32_t Recorder::data(void* buffer, uint32_t request)
{
    if (buffer == nullptr)
        return kError;
    if (request == kFft512Request) {
        if (!active())
            return kError;
        std::array<float, kFftSize> mono{};
        {
            std::lock_guard lock(mutex_);
            monoWindow(history_, history_.end(), mono.data(), kFftSize);
        }
        std::array<float, kFftBins> magnitudes{};
        {
            std::lock_guard lock(spectrumMutex_);
            spectrum_.compute(mono.data(), magnitudes.data());
        }
        std::memcpy(buffer, magnitudes.data(), sizeof magnitudes);
        return static_cast<uint32_t>(kFftSize * channels_) * kBytesPerSample;
    }
    // Pulling: the float flag must match the format the recording was started with.
    const bool wantsFloat = (request & kDataFloat) != 0;
    const uint32_t bytes = request & ~kDataFloat;
    if (proc_ != nullptr || wantsFloat != asFloat_ || (bytes & 0xF0000000u) != 0)
        return kError;
    std::lock_guard lock(mutex_);
    // What was captured before the device went is still handed out; after that, the error.
    if (pending_.size() == 0 && !active())
        return kError;
    return static_cast<uint32_t>(pending_.read(static_cast<uint8_t*>(buffer), bytes));
}

uint64_t Recorder::droppedBytes()
{
    std::lock_guard lock(mutex_);
    return pending_.droppedBytes();
}

int64_t Recorder::capturedFrames()
{
    std::lock_guard lock(mutex_);
    return captured_;
}

} // namespace vellmoor::audio
