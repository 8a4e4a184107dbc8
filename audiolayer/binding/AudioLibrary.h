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

// Bound when the layer has them, null otherwise: a layer without them still plays music.
extern VA_ChannelGetInfo_fn BASS_ChannelGetInfo;
extern VA_ChannelGetLength_fn BASS_ChannelGetLength;
extern VA_ChannelGetPosition_fn BASS_ChannelGetPosition;
extern VA_ChannelSetPosition_fn BASS_ChannelSetPosition;
extern VA_ChannelBytes2Seconds_fn BASS_ChannelBytes2Seconds;
extern VA_ChannelSeconds2Bytes_fn BASS_ChannelSeconds2Bytes;

// Bound when the layer can record (live sound), null otherwise.
extern VA_RecordGetDeviceInfo_fn BASS_RecordGetDeviceInfo;
extern VA_RecordInit_fn BASS_RecordInit;
extern VA_RecordStart_fn BASS_RecordStart;
extern VA_RecordFree_fn BASS_RecordFree;
extern VA_ChannelIsActive_fn BASS_ChannelIsActive;

// True when a layer is loaded and has every recording call above.
bool HasCaptureCalls();
// The recording calls a loaded layer lacks, comma-separated; empty when it has them all (or
// when no layer is loaded), so a window can say why live sound is off.
std::string MissingCaptureCalls();

// True when a layer is loaded and the optional calls from BASS_ChannelGetInfo to
// BASS_ChannelSeconds2Bytes are bound: what the
// animation's sound lane (heard position, seeking, decode streams) needs.
bool HasSoundLaneCalls();

// An empty name looks for the layer's file beside the executable and then on the system's
// library path; any other name is handed to the loader as it is. False, silently, when the
// file is missing or lacks any of the ten entry points the music window needs; true at once
// when already loaded.
bool LoadAudioLibrary(const std::string& name);

// The file an empty name would load, without binding it; empty when there is none.
std::string FindAudioLibrary();

// Stops the layer (BASS_Free) and unloads it; afterwards nothing is loaded.
void UnloadAudioLibrary();

// The folder an empty name looks in first. Empty (the default) means the executable's folder;
// tests point it at folders holding layers of their own.
void SetAudioLibrarySearchDir(const std::string& dir);

} // namespace AudioLib
