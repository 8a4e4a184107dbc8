#include "AudioLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace AudioLib {

void* AudioLibHandle = nullptr;

VA_GetVersion_fn BASS_GetVersion = nullptr;
VA_Init_fn BASS_Init = nullptr;
VA_Free_fn BASS_Free = nullptr;
VA_StreamCreateFile_fn BASS_StreamCreateFile = nullptr;
VA_StreamFree_fn BASS_StreamFree = nullptr;
VA_ChannelPlay_fn BASS_ChannelPlay = nullptr;
VA_ChannelStop_fn BASS_ChannelStop = nullptr;
VA_ChannelGetLevel_fn BASS_ChannelGetLevel = nullptr;
VA_ChannelGetData_fn BASS_ChannelGetData = nullptr;
VA_ChannelGetTags_fn BASS_ChannelGetTags = nullptr;
VA_ChannelGetInfo_fn BASS_ChannelGetInfo = nullptr;
VA_ChannelGetLength_fn BASS_ChannelGetLength = nullptr;
VA_ChannelGetPosition_fn BASS_ChannelGetPosition = nullptr;
VA_ChannelSetPosition_fn BASS_ChannelSetPosition = nullptr;
VA_ChannelBytes2Seconds_fn BASS_ChannelBytes2Seconds = nullptr;
VA_ChannelSeconds2Bytes_fn BASS_ChannelSeconds2Bytes = nullptr;
VA_RecordGetDeviceInfo_fn BASS_RecordGetDeviceInfo = nullptr;
VA_RecordInit_fn BASS_RecordInit = nullptr;
VA_RecordStart_fn BASS_RecordStart = nullptr;
VA_RecordFree_fn BASS_RecordFree = nullptr;
VA_ChannelIsActive_fn BASS_ChannelIsActive = nullptr;

namespace {

std::string g_searchDir;

template <typename Fn> bool bind(void* handle, const char* name, Fn& target)
{
    target = reinterpret_cast<Fn>(dlsym(handle, name));
    return target != nullptr;
}

// The layer's whole interface, in the header's order. A layer lacking any one of them counts
// as absent, even one the program never calls.
bool bindAll(void* h)
{
    return bind(h, "BASS_GetVersion", BASS_GetVersion) && bind(h, "BASS_Init", BASS_Init) &&
           bind(h, "BASS_Free", BASS_Free) &&
           bind(h, "BASS_StreamCreateFile", BASS_StreamCreateFile) &&
           bind(h, "BASS_StreamFree", BASS_StreamFree) &&
           bind(h, "BASS_ChannelPlay", BASS_ChannelPlay) &&
           bind(h, "BASS_ChannelStop", BASS_ChannelStop) &&
           bind(h, "BASS_ChannelGetLevel", BASS_ChannelGetLevel) &&
           bind(h, "BASS_ChannelGetData", BASS_ChannelGetData) &&
           bind(h, "BASS_ChannelGetTags", BASS_ChannelGetTags);
}

// Calls added later: a layer built before them (or a test's own) lacks them and still plays.
void bindOptional(void* h)
{
    bind(h, "BASS_ChannelGetInfo", BASS_ChannelGetInfo);
    bind(h, "BASS_ChannelGetLength", BASS_ChannelGetLength);
    bind(h, "BASS_ChannelGetPosition", BASS_ChannelGetPosition);
    bind(h, "BASS_ChannelSetPosition", BASS_ChannelSetPosition);
    bind(h, "BASS_ChannelBytes2Seconds", BASS_ChannelBytes2Seconds);
    bind(h, "BASS_ChannelSeconds2Bytes", BASS_ChannelSeconds2Bytes);
    bind(h, "BASS_RecordGetDeviceInfo", BASS_RecordGetDeviceInfo);
    bind(h, "BASS_RecordInit", BASS_RecordInit);
    bind(h, "BASS_RecordStart", BASS_RecordStart);
    bind(h, "BASS_RecordFree", BASS_RecordFree);
    bind(h, "BASS_ChannelIsActive", BASS_ChannelIsActive);
}

void clearEntryPoints()
{
    BASS_GetVersion = nullptr;
    BASS_Init = nullptr;
    BASS_Free = nullptr;
    BASS_StreamCreateFile = nullptr;
    BASS_StreamFree = nullptr;
    BASS_ChannelPlay = nullptr;
    BASS_ChannelStop = nullptr;
    BASS_ChannelGetLevel = nullptr;
    BASS_ChannelGetData = nullptr;
    BASS_ChannelGetTags = nullptr;
    BASS_ChannelGetInfo = nullptr;
    BASS_ChannelGetLength = nullptr;
    BASS_ChannelGetPosition = nullptr;
    BASS_ChannelSetPosition = nullptr;
    BASS_ChannelBytes2Seconds = nullptr;
    BASS_ChannelSeconds2Bytes = nullptr;
    BASS_RecordGetDeviceInfo = nullptr;
    BASS_RecordInit = nullptr;
    BASS_RecordStart = nullptr;
    BASS_RecordFree = nullptr;
    BASS_ChannelIsActive = nullptr;
}

std::filesystem::path executableDir()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// The layer's file beside the executable (or in the folder tests chose), then in the
// program's own library folder relative to it, where an installed copy keeps it; failing
// both, the bare name, which the loader looks up on the system's library path.
std::string locate()
{
    std::vector<std::filesystem::path> dirs;
    if (!g_searchDir.empty()) {
        dirs.push_back(g_searchDir);
    } else if (const auto exeDir = executableDir(); !exeDir.empty()) {
        dirs.push_back(exeDir);
        dirs.push_back(exeDir / VELLMOOR_AUDIO_LIBRARY_SUBDIR);
    }
    for (const auto& dir : dirs) {
        const auto candidate = dir / VELLMOOR_AUDIO_LIBRARY_NAME;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.lexically_normal().string();
    }
    return VELLMOOR_AUDIO_LIBRARY_NAME;
}

} // namespace

bool LoadAudioLibrary(const std::string& name)
{
    if (AudioLibHandle)
        return true;
    const std::string file = name.empty() ? locate() : name;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    if (!bindAll(handle)) {
        clearEntryPoints();
        dlclose(handle);
        return false;
    }
    bindOptional(handle);
    AudioLibHandle = handle;
    return true;
}

bool HasSoundLaneCalls()
{
    return AudioLibHandle && BASS_ChannelGetInfo && BASS_ChannelGetLength &&
           BASS_ChannelGetPosition && BASS_ChannelSetPosition && BASS_ChannelBytes2Seconds &&
           BASS_ChannelSeconds2Bytes;
}

std::string MissingCaptureCalls()
{
    if (!AudioLibHandle)
        return {};
    std::string missing;
    const auto note = [&missing](bool bound, const char* name) {
        if (bound)
            return;
        if (!missing.empty())
            missing += ", ";
        missing += name;
    };
    note(BASS_RecordGetDeviceInfo, "BASS_RecordGetDeviceInfo");
    note(BASS_RecordInit, "BASS_RecordInit");
    note(BASS_RecordStart, "BASS_RecordStart");
    note(BASS_RecordFree, "BASS_RecordFree");
    note(BASS_ChannelIsActive, "BASS_ChannelIsActive");
    return missing;
}

bool HasCaptureCalls()
{
    return AudioLibHandle && MissingCaptureCalls().empty();
}

void UnloadAudioLibrary()
{
    if (AudioLibHandle) {
        // A recording runs apart from playback and must end before its code goes away.
        if (BASS_RecordFree)
            BASS_RecordFree();
        BASS_Free();
        dlclose(AudioLibHandle);
    }
    AudioLibHandle = nullptr;
    clearEntryPoints();
}

std::string FindAudioLibrary()
{
    const std::string file = locate();
    if (file != VELLMOOR_AUDIO_LIBRARY_NAME)
        return file;
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return {};
    std::string found = file;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        found = map->l_name;
    dlclose(handle);
    return found;
}

void SetAudioLibrarySearchDir(const std::string& dir)
{
    g_searchDir = dir;
}

} // namespace AudioLib
