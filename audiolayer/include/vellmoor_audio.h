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
typedef uint32_t VA_HRECORD;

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

/* BASS_StreamCreateFile flag: a decode-only stream. It never plays; BASS_ChannelGetData
 * reads its next samples instead, as fast as the caller asks for them. */
#define VELLMOOR_AUDIO_STREAM_DECODE 0x200000u

/* BASS_ChannelGetData length flag for decode streams: the buffer takes 32-bit float samples
 * (interleaved, full scale 1.0) instead of 16-bit integers. The length, without the flag, is
 * in bytes of the buffer; the result is the number of bytes filled, 0 at the end. */
#define VELLMOOR_AUDIO_DATA_FLOAT 0x40000000u

/* Position and length mode: bytes. A stream's byte positions count the samples of its
 * default 16-bit format, whatever the caller reads: one frame is chans * 2 bytes, so
 * byte / (chans * 2 * freq) is seconds (BASS_ChannelBytes2Seconds does exactly that). */
#define VELLMOOR_AUDIO_POS_BYTE 0u

/* Error result of the calls that return a QWORD position or length. */
#define VELLMOOR_AUDIO_QWORD_ERROR 0xFFFFFFFFFFFFFFFFull

typedef struct VA_CHANNELINFO
{
    VA_DWORD freq;  /* the file's sample rate */
    VA_DWORD chans; /* its channel count */
    VA_DWORD flags; /* VELLMOOR_AUDIO_STREAM_DECODE for a decode stream, else 0 */
} VA_CHANNELINFO;

/* VA_DEVICEINFO flags of a capture device. */
#define VELLMOOR_AUDIO_DEVICE_ENABLED 1u
#define VELLMOOR_AUDIO_DEVICE_DEFAULT 2u /* the sound server's default input */
#define VELLMOOR_AUDIO_DEVICE_INIT 4u    /* the device BASS_RecordInit chose */
/* The sound an output plays (PulseAudio and PipeWire call it "Monitor of OUTPUT"). */
#define VELLMOOR_AUDIO_DEVICE_MONITOR 8u
/* The monitor of the sound server's default output: what the computer itself plays. */
#define VELLMOOR_AUDIO_DEVICE_DEFAULT_MONITOR 16u

/* BASS_RecordStart flag: the recording's blocks are 32-bit float (full scale 1.0) instead of
 * 16-bit integers; pulling them then takes VELLMOOR_AUDIO_DATA_FLOAT on the length. */
#define VELLMOOR_AUDIO_SAMPLE_FLOAT 0x100u

/* BASS_ChannelIsActive results. */
#define VELLMOOR_AUDIO_ACTIVE_STOPPED 0u
#define VELLMOOR_AUDIO_ACTIVE_PLAYING 1u

typedef struct VA_DEVICEINFO
{
    const char* name;   /* the server's description; valid while the layer is loaded */
    const char* driver; /* SDL's audio driver, "pulseaudio" for example */
    VA_DWORD flags;     /* VELLMOOR_AUDIO_DEVICE_ flags */
} VA_DEVICEINFO;

/* Called on the capture thread with each block (interleaved, in the recording's format);
 * returning FALSE stops the recording. It must not free the recording. */
typedef VA_BOOL (*VA_RECORDPROC)(VA_HRECORD handle, const void* buffer, VA_DWORD length,
                                 void* user);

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
/* The calls below came with the animation's sound lane; a program binds them optionally. */
typedef VA_BOOL (*VA_ChannelGetInfo_fn)(VA_DWORD handle, VA_CHANNELINFO* info);
typedef VA_QWORD (*VA_ChannelGetLength_fn)(VA_DWORD handle, VA_DWORD mode);
typedef VA_QWORD (*VA_ChannelGetPosition_fn)(VA_DWORD handle, VA_DWORD mode);
typedef VA_BOOL (*VA_ChannelSetPosition_fn)(VA_DWORD handle, VA_QWORD pos, VA_DWORD mode);
typedef double (*VA_ChannelBytes2Seconds_fn)(VA_DWORD handle, VA_QWORD pos);
typedef VA_QWORD (*VA_ChannelSeconds2Bytes_fn)(VA_DWORD handle, double pos);
/* The calls below came with live sound; a program binds them optionally. */
typedef VA_BOOL (*VA_RecordGetDeviceInfo_fn)(VA_DWORD device, VA_DEVICEINFO* info);
typedef VA_BOOL (*VA_RecordInit_fn)(int device);
typedef VA_HRECORD (*VA_RecordStart_fn)(VA_DWORD freq, VA_DWORD chans, VA_DWORD flags,
                                        VA_RECORDPROC proc, void* user);
typedef VA_BOOL (*VA_RecordFree_fn)(void);
typedef VA_DWORD (*VA_ChannelIsActive_fn)(VA_DWORD handle);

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
/* freq, chans and flags of a stream; FALSE for a handle that is no stream. */
VA_BOOL BASS_ChannelGetInfo(VA_DWORD handle, VA_CHANNELINFO* info);
/* Length in bytes (mode VELLMOOR_AUDIO_POS_BYTE). For an mp3 without an Info header this is
 * the decoder's estimate until the stream has been decoded to its end, exact after that. */
VA_QWORD BASS_ChannelGetLength(VA_DWORD handle, VA_DWORD mode);
/* A playing stream: the position of what is heard now, not of what was decoded, so it can
 * drive a picture in step with the sound; it stays put while stopped and never runs
 * backwards while playing (only a seek moves it back). A decode stream: the position the
 * next BASS_ChannelGetData starts at. */
VA_QWORD BASS_ChannelGetPosition(VA_DWORD handle, VA_DWORD mode);
/* Seeks, exact to the frame (a byte position inside a frame goes to its start), stopped or
 * playing; BASS_ChannelPlay(handle, FALSE) then plays from there. FALSE past the end. */
VA_BOOL BASS_ChannelSetPosition(VA_DWORD handle, VA_QWORD pos, VA_DWORD mode);
/* Negative for a handle that is no stream. */
double BASS_ChannelBytes2Seconds(VA_DWORD handle, VA_QWORD pos);
/* Rounded to the nearest frame; VELLMOOR_AUDIO_QWORD_ERROR for a handle that is no stream. */
VA_QWORD BASS_ChannelSeconds2Bytes(VA_DWORD handle, double pos);
/* Capture device number `device` (0, 1, ...); FALSE past the last. Device 0 asks the sound
 * server afresh, so a device that came or went shows; FALSE for device 0 when there is no
 * sound server or it has no input at all. */
VA_BOOL BASS_RecordGetDeviceInfo(VA_DWORD device, VA_DEVICEINFO* info);
/* Chooses the device to record from: a number from the list, or -1 for the default input.
 * Independent of BASS_Init; FALSE when already chosen (BASS_RecordFree first). */
VA_BOOL BASS_RecordInit(int device);
/* Starts recording: freq and chans 0 take the device's own, others are converted to.
 * With a proc every block is handed to it; without one the blocks wait (at most two seconds,
 * the oldest dropped first) for BASS_ChannelGetData(handle, buffer, bytes) to pull them.
 * BASS_ChannelGetLevel and the FFT request of BASS_ChannelGetData read the newest audio;
 * BASS_ChannelGetInfo gives the rate and channels; BASS_ChannelStop ends the recording.
 * 0 on failure; only one recording runs at a time. */
VA_HRECORD BASS_RecordStart(VA_DWORD freq, VA_DWORD chans, VA_DWORD flags, VA_RECORDPROC proc,
                            void* user);
/* Ends the recording (waiting for its callback to return) and forgets the chosen device. */
VA_BOOL BASS_RecordFree(void);
/* A recording: PLAYING while it runs, STOPPED once its device went away or its proc stopped
 * it. A stream: PLAYING while it is heard. STOPPED for anything else. */
VA_DWORD BASS_ChannelIsActive(VA_DWORD handle);
#endif

#ifdef __cplusplus
}
#endif

#endif
