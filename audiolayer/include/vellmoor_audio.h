/* Vellmoor audio layer: the small C interface the music window plays and
 * analyses sound through. The program loads the shared library at run time
 * (dlopen/dlsym by name), so everything here has C linkage and plain types.
 *
 * Define VELLMOOR_AUDIO_NO_PROTOTYPES before including this header when the
 * including code binds the entry points itself through the pointer types. */
#ifndef VELLMOOR_AUDIO_H
#define VELLMOOR_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VA_DWORD;
typedef uint64_t VA_QWORD;
typedef int VA_BOOL;
typedef uint32_t VA_HSTREAM;

/* File name of the shared library, searched beside the executable first. */
#define VELLMOOR_AUDIO_LIBRARY_NAME "libvellmoor-audio.so"

/* Version word: high 16 bits major/minor (0x0204 = 2.4). */
#define VELLMOOR_AUDIO_VERSION 0x02040000u

/* BASS_ChannelGetData request: 512-sample FFT, 256 float magnitudes. */
#define VELLMOOR_AUDIO_DATA_FFT512 0x80000001u

/* BASS_ChannelGetTags type: pointer to the 128-byte ID3v1 block. */
#define VELLMOOR_AUDIO_TAG_ID3 0u

/* Error result of the calls that return a DWORD level or byte count. */
#define VELLMOOR_AUDIO_ERROR 0xFFFFFFFFu

typedef VA_DWORD (*VA_GetVersion_fn)(void);
typedef VA_BOOL (*VA_Init_fn)(int device, VA_DWORD freq, VA_DWORD flags, void* win,
                              const void* clsid);
typedef VA_BOOL (*VA_Free_fn)(void);
typedef VA_HSTREAM (*VA_StreamCreateFile_fn)(VA_BOOL mem, const void* file, VA_QWORD offset,
                                             VA_QWORD length, VA_DWORD flags);
typedef VA_BOOL (*VA_StreamFree_fn)(VA_HSTREAM handle);
typedef VA_BOOL (*VA_ChannelPlay_fn)(VA_DWORD handle, VA_BOOL restart);
typedef VA_BOOL (*VA_ChannelStop_fn)(VA_DWORD handle);
typedef VA_DWORD (*VA_ChannelGetLevel_fn)(VA_DWORD handle);
typedef VA_DWORD (*VA_ChannelGetData_fn)(VA_DWORD handle, void* buffer, VA_DWORD length);
typedef const char* (*VA_ChannelGetTags_fn)(VA_DWORD handle, VA_DWORD tags);

#ifndef VELLMOOR_AUDIO_NO_PROTOTYPES
VA_DWORD BASS_GetVersion(void);
VA_BOOL BASS_Init(int device, VA_DWORD freq, VA_DWORD flags, void* win, const void* clsid);
VA_BOOL BASS_Free(void);
VA_HSTREAM BASS_StreamCreateFile(VA_BOOL mem, const void* file, VA_QWORD offset, VA_QWORD length,
                                 VA_DWORD flags);
VA_BOOL BASS_StreamFree(VA_HSTREAM handle);
VA_BOOL BASS_ChannelPlay(VA_DWORD handle, VA_BOOL restart);
VA_BOOL BASS_ChannelStop(VA_DWORD handle);
VA_DWORD BASS_ChannelGetLevel(VA_DWORD handle);
VA_DWORD BASS_ChannelGetData(VA_DWORD handle, void* buffer, VA_DWORD length);
const char* BASS_ChannelGetTags(VA_DWORD handle, VA_DWORD tags);
#endif

#ifdef __cplusplus
}
#endif

#endif
