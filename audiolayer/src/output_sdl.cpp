#include "output.h"

#include <SDL.h>

namespace vellmoor::audio {

namespace {

// SDL keeps its hints and bookkeeping until SDL_Quit. We are its only user in the process and
// may be unloaded with dlclose, so once no subsystem is left we hand all of it back.
void releaseSdlAudio()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

class SdlOutput final : public AudioOutput
{
public:
    SdlOutput(RenderFn render, void* user) : render_(render), user_(user) {}

    ~SdlOutput() override
    {
        // Closing waits for a running callback, so nothing renders into a dead engine.
        SDL_CloseAudioDevice(device_);
        releaseSdlAudio();
    }

    bool open(int rate)
    {
        // A host program keeps its own Ctrl+C handling; SDL would otherwise queue a quit
        // event nobody reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Read once when SDL's audio starts; recording wants the monitors listed too.
        SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            releaseSdlAudio();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = kOutputChannels;
        want.samples = kOutputPeriodFrames;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            releaseSdlAudio();
            return false;
        }
        rate_ = have.freq;
        // SDL double-buffers its periods.
        latency_ = 2 * have.samples;
        return true;
    }

    bool isSilentSink() const override { return false; }
    void start() override { SDL_PauseAudioDevice(device_, 0); }

private:
    static void callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlOutput*>(userdata);
        const int frames = len / static_cast<int>(sizeof(float) * kOutputChannels);
        self->render_(self->user_, reinterpret_cast<float*>(stream), frames, steadyNowNs());
    }

    RenderFn render_;
    void* user_;
    SDL_AudioDeviceID device_ = 0;
};

} // namespace

std::unique_ptr<AudioOutput> openDeviceOutput(int rate, RenderFn render, void* user)
{
    auto output = std::make_unique<SdlOutput>(render, user);
    if (!output->open(rate)) {
        return nullptr;
    }
    return output;
}

} // namespace vellmoor::audio
