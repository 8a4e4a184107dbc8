// The exported C entry points. They are called from the program's user-interface thread; one
// lock keeps start-up and shutdown from racing any other call all the same.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <set>
#include <string>

#include "api_internal.h"
#include "capture.h"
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

// Recording, independent of playback: the list last read, the chosen device, the recording.
vellmoor::audio::CaptureList g_captureList;
bool g_recordChosen = false;
std::string g_recordDevice; // empty: the default input
std::unique_ptr<vellmoor::audio::Recorder> g_recorder;

// A type of this file's own: the set's code is then this file's too, where a set of plain
// strings would be shared with the C++ library and leave the layer among its exports in a build
// that does not inline it.
struct KeptName
{
    std::string text;
    bool operator<(const KeptName& other) const { return text < other.text; }
};

// Names handed out stay valid while the layer is loaded, even after the list is read again.
const char* keptName(const std::string& name)
{
    static std::set<KeptName> names;
    return names.insert(KeptName{name}).first->text.c_str();
}

vellmoor::audio::Recorder* recorderFor(VA_DWORD handle)
{
    return g_recorder && g_recorder->handle() == handle ? g_recorder.get() : nullptr;
}

// Taken out under the lock, ended outside it: ending waits for the capture callback, which
// may itself be asking the layer for the level.
std::unique_ptr<vellmoor::audio::Recorder> takeRecorder(VA_DWORD handle)
{
    std::lock_guard lock(g_apiMutex);
    if (!recorderFor(handle))
        return nullptr;
    return std::move(g_recorder);
}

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
    if (takeRecorder(handle))
        return 1;
    std::lock_guard lock(g_apiMutex);
    return g_engine && g_engine->stop(handle) ? 1 : 0;
}

VA_EXPORT VA_DWORD BASS_ChannelGetLevel(VA_DWORD handle)
{
    std::lock_guard lock(g_apiMutex);
    if (auto* recorder = recorderFor(handle))
        return recorder->level();
    return g_engine ? g_engine->level(handle) : kError;
}

VA_EXPORT VA_DWORD BASS_ChannelGetData(VA_DWORD handle, void* buffer, VA_DWORD length)
{
    std::lock_guard lock(g_apiMutex);
    if (auto* recorder = recorderFor(handle))
        return recorder->data(buffer, length);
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
    if (auto* recorder = recorderFor(handle); recorder && info != nullptr) {
        info->freq = static_cast<VA_DWORD>(recorder->rate());
        info->chans = static_cast<VA_DWORD>(recorder->channels());
        info->flags = 0;
        return 1;
    }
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

VA_EXPORT VA_BOOL BASS_RecordGetDeviceInfo(VA_DWORD device, VA_DEVICEINFO* info)
{
    if (info == nullptr)
        return 0;
    std::lock_guard lock(g_apiMutex);
    if (device == 0)
        g_captureList = vellmoor::audio::readCaptureDevices();
    if (device >= g_captureList.devices.size())
        return 0;
    const auto& found = g_captureList.devices[device];
    info->name = keptName(found.name);
    info->driver = keptName(g_captureList.driver);
    info->flags = found.flags;
    if (g_recordChosen && found.name == g_recordDevice)
        info->flags |= vellmoor::audio::kDeviceInit;
    return 1;
}

VA_EXPORT VA_BOOL BASS_RecordInit(int device)
{
    std::lock_guard lock(g_apiMutex);
    if (g_recordChosen)
        return 0;
    if (device == kDefaultDevice) {
        g_recordDevice.clear();
    } else if (device >= 0 && static_cast<size_t>(device) < g_captureList.devices.size()) {
        g_recordDevice = g_captureList.devices[static_cast<size_t>(device)].name;
    } else {
        return 0;
    }
    g_recordChosen = true;
    return 1;
}

VA_EXPORT VA_HRECORD BASS_RecordStart(VA_DWORD freq, VA_DWORD chans, VA_DWORD flags,
                                      VA_RECORDPROC proc, void* user)
{
    std::lock_guard lock(g_apiMutex);
    if (!g_recordChosen || g_recorder || (freq != 0 && (freq < kMinRate || freq > kMaxRate)))
        return 0;
    vellmoor::audio::RecordFormat format;
    format.rate = static_cast<int>(freq);
    format.channels = static_cast<int>(std::min<VA_DWORD>(chans, 1000));
    format.asFloat = (flags & vellmoor::audio::kSampleFloat) != 0;
    static uint32_t counter = 0x7F000000u;
    const uint32_t handle = ++counter;
    g_recorder = vellmoor::audio::Recorder::open(handle, g_recordDevice, format, proc, user);
    return g_recorder ? handle : 0;
}

VA_EXPORT VA_BOOL BASS_RecordFree(void)
{
    std::unique_ptr<vellmoor::audio::Recorder> doomed;
    {
        std::lock_guard lock(g_apiMutex);
        if (!g_recordChosen)
            return 0;
        g_recordChosen = false;
        g_recordDevice.clear();
        doomed = std::move(g_recorder);
    }
    doomed.reset();
    return 1;
}

VA_EXPORT VA_DWORD BASS_ChannelIsActive(VA_DWORD handle)
{
    std::lock_guard lock(g_apiMutex);
    if (auto* recorder = recorderFor(handle)) {
        return recorder->active() ? VELLMOOR_AUDIO_ACTIVE_PLAYING : VELLMOOR_AUDIO_ACTIVE_STOPPED;
    }
    if (g_engine && g_engine->probe(handle).audible)
        return VELLMOOR_AUDIO_ACTIVE_PLAYING;
    return VELLMOOR_AUDIO_ACTIVE_STOPPED;
}
