#pragma once

// The audio layer is optional: it is loaded at run time and bound by name, so the program
// starts without it and music mode is simply unavailable.
#define VELLMOOR_AUDIO_NO_PROTOTYPES
#include "vellmoor_audio.h"

#include <string>

namespace AudioLib {

// Handle of the loaded layer; null while none is loaded.
extern void* AudioLibHandle;

// One pointer per entry point, named after it; null while the layer is not loaded.
extern VA_GetVersion_fn BASS_GetVersion;
extern VA_Init_fn BASS_Init;
extern VA_Free_fn BASS_Free;
extern VA_StreamCreateFile_fn BASS_StreamCreateFile;
extern VA_StreamFree_fn BASS_StreamFree;
extern VA_ChannelPlay_fn BASS_ChannelPlay;
extern VA_ChannelStop_fn BASS_ChannelStop;
extern VA_ChannelGetLevel_fn BASS_ChannelGetLevel;
extern VA_ChannelGetData_fn BASS_ChannelGetData;
extern VA_ChannelGetTags_fn BASS_ChannelGetTags;

// An empty name looks for the layer's file beside the executable and then on the system's
// library path; any other name is handed to the loader as it is. False, silently, when the
// file is missing or lacks any of the entry points above; true at once when already loaded.
bool LoadAudioLibrary(const std::string& name);

// The file an empty name would load, without binding it; empty when there is none.
std::string FindAudioLibrary();

// Stops the layer (BASS_Free) and unloads it; afterwards nothing is loaded.
void UnloadAudioLibrary();

// The folder an empty name looks in first. Empty (the default) means the executable's folder;
// tests point it at folders holding layers of their own.
void SetAudioLibrarySearchDir(const std::string& dir);

} // namespace AudioLib
