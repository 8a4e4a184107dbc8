// The exported C entry points. They are called from the program's user-interface thread; one
// lock keeps start-up and shutdown from racing any other call all the same.
#include <cmath>
#include <mutex>

#include "api_internal.h"
#include "engine.h"
#include "vellmoor_audio.h"

#define VA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vellmoor::audio::Engine;
using vellmoor::audio::kError;
using vellmoor::audio::OutputChoice;

constexpr int kDefaultDevice = -1;
constexpr int kNoSoundDevice = 0;
constexpr int kFirstRealDevice = 1;
constexpr VA_DWORD kDefaultRate = 44100;
constexpr VA_DWORD kMinRate = 1000;
constexpr VA_DWORD kMaxRate = 384000;

std::mutex g_apiMutex;
std::unique_ptr<Engine> g_engine;

} // namespace

namespace vellmoor::audio {

StreamProbe probeStream(uint32_t handle)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine ? g_engine->probe(handle) : StreamProbe{};
}

bool usingSilentSink()
{
    std::lock_guard lock(g_apiMutex);
    return g_engine && g_engine->usesSilentSink();
}

} // namespace vellmoor::audio

VA_EXPORT VA_DWORD BASS_GetVersion(void)
{
    return VELLMOOR_AUDIO_VERSION;
}

// device -1 and 1: the default output, or the silent sink where the machine has none;
// device 0: the silent sink ("no sound"). win, flags and clsid have no meaning here.
VA_EXPORT VA_BOOL BASS_Init(int device, VA_DWORD freq, VA_DWORD, void*, const void*)
{
    if (device != kDefaultDevice && device != kNoSoundDevice && device != kFirstRealDevice) {
        return 0;
    }
    if (freq == 0) {
        freq = kDefaultRate;
    }
    if (freq < kMinRate || freq > kMaxRate) {
        return 0;
    }
    std::lock_guard lock(g_apiMutex);
    if (g_engine) {
        return 0; // already started
    }
    const auto choice =
        device == kNoSoundDevice ? OutputChoice::Silent : OutputChoice::DeviceOrSilent;
    g_engine = Engine::create(choice, static_cast<int>(freq));
    return g_engine ? 1 : 0;
}

VA_EXPORT VA_BOOL BASS_Free(void)
{
    std::lock_guard lock(g_apiMutex);
    if (!g_engine) {
        return 0;
    }
    g_engine.reset();
    return 1;
}

// flags: VELLMOOR_AUDIO_STREAM_DECODE makes a decode stream; the others have no meaning here.
VA_EXPORT VA_HSTREAM BASS_StreamCreateFile(VA_BOOL mem, const void* file, VA_QWORD, VA_QWORD,
                                           VA_DWORD flags)
{
    std::lock_guard lock(g_apiMutex);
    if (!g_engine || mem != 0) {
        return 0;
    }
    return g_engine->openStream(static_cast<const char*>(file), flags);
}

VA_EXPORT VA_BOOL BASS_StreamFree(VA_HSTREAM handle)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine && g_engine->freeStream(handle) ? 1 : 0;
}

VA_EXPORT VA_BOOL BASS_ChannelPlay(VA_DWORD handle, VA_BOOL restart)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine && g_engine->play(handle, restart != 0) ? 1 : 0;
}

VA_EXPORT VA_BOOL BASS_ChannelStop(VA_DWORD handle)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine && g_engine->stop(handle) ? 1 : 0;
}

VA_EXPORT VA_DWORD BASS_ChannelGetLevel(VA_DWORD handle)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine ? g_engine->level(handle) : kError;
}

VA_EXPORT VA_DWORD BASS_ChannelGetData(VA_DWORD handle, void* buffer, VA_DWORD length)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine ? g_engine->data(handle, buffer, length) : kError;
}

VA_EXPORT const char* BASS_ChannelGetTags(VA_DWORD handle, VA_DWORD tags)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine ? g_engine->tags(handle, tags) : nullptr;
}

VA_EXPORT VA_BOOL BASS_ChannelGetInfo(VA_DWORD handle, VA_CHANNELINFO* info)
{
    std::lock_guard lock(g_apiMutex);
    vellmoor::audio::ChannelInfo found;
    if (info == nullptr || !g_engine || !g_engine->info(handle, found)) {
        return 0;
    }
    info->freq = found.freq;
    info->chans = found.chans;
    info->flags = found.flags;
    return 1;
}

VA_EXPORT VA_QWORD BASS_ChannelGetLength(VA_DWORD handle, VA_DWORD mode)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine ? g_engine->length(handle, mode) : VELLMOOR_AUDIO_QWORD_ERROR;
}

VA_EXPORT VA_QWORD BASS_ChannelGetPosition(VA_DWORD handle, VA_DWORD mode)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine ? g_engine->position(handle, mode) : VELLMOOR_AUDIO_QWORD_ERROR;
}

VA_EXPORT VA_BOOL BASS_ChannelSetPosition(VA_DWORD handle, VA_QWORD pos, VA_DWORD mode)
{
    std::lock_guard lock(g_apiMutex);
    return g_engine && g_engine->setPosition(handle, pos, mode) ? 1 : 0;
}

VA_EXPORT double BASS_ChannelBytes2Seconds(VA_DWORD handle, VA_QWORD pos)
{
    std::lock_guard lock(g_apiMutex);
    vellmoor::audio::ChannelInfo found;
    if (!g_engine || !g_engine->info(handle, found)) {
        return -1.0;
    }
    const double frameBytes = static_cast<double>(found.chans) * vellmoor::audio::kBytesPerSample;
    return static_cast<double>(pos) / frameBytes / found.freq;
}

VA_EXPORT VA_QWORD BASS_ChannelSeconds2Bytes(VA_DWORD handle, double pos)
{
    std::lock_guard lock(g_apiMutex);
    vellmoor::audio::ChannelInfo found;
    // The upper bound keeps the conversion to an integer defined.
    if (!g_engine || !g_engine->info(handle, found) || !(pos >= 0.0) || pos > 1e12) {
        return VELLMOOR_AUDIO_QWORD_ERROR;
    }
    const auto frame = static_cast<VA_QWORD>(std::llround(pos * found.freq));
    return frame * found.chans * vellmoor::audio::kBytesPerSample;
}
