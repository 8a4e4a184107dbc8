/* A stand-in for the audio layer with values the test sets: it makes no sound, logs every
 * call it receives and answers from its settings. Built in variants: FAKE_VERSION changes the
 * reported version, FAKE_WITHOUT_GETDATA leaves one entry point out. */
#include "vellmoor_audio.h"

#include <stdio.h>
#include <string.h>

#ifndef FAKE_VERSION
/* Used unless the build of a variant defines its own version. */
#define FAKE_VERSION VELLMOOR_AUDIO_VERSION
#endif

typedef void (*FakeSink)(const char* line);

static char g_log[16384];
static FakeSink g_sink = NULL;
#ifndef FAKE_INIT_RESULT
#define FAKE_INIT_RESULT 1
#endif
/* No control changes this, so a variant's Init result is settled when it is built. */
static VA_BOOL g_initResult = FAKE_INIT_RESULT;
static VA_DWORD g_level = 0;
/* One FFT512 answer: 256 magnitudes. */
static float g_data[256];
static VA_DWORD g_dataResult = 0;
static const char* g_tags = NULL;
/* Starts above 0 because a zero handle means failure; it goes up only when a file is opened. */
static VA_HSTREAM g_nextStream = 100;

static void logLine(const char* line)
{
    size_t used = strlen(g_log);
    /* The 2 covers the newline and the closing zero. With 16380 bytes used, "Free" would need
       16386, so the line is left out whole rather than cut. */
    if (used + strlen(line) + 2 < sizeof g_log) {
        strcat(g_log, line);
        strcat(g_log, "\n");
    }
    /* The sink gets the line without a newline, and also gets lines that no longer fit in the log. */
    if (g_sink)
        g_sink(line);
}

/* Controls for the tests. */
const char* FakeAudio_Log(void)
{
    return g_log;
}
void FakeAudio_ClearLog(void)
{
    g_log[0] = 0;
}
void FakeAudio_SetSink(FakeSink sink)
{
    g_sink = sink;
}
void FakeAudio_SetLevel(VA_DWORD level)
{
    g_level = level;
}
void FakeAudio_SetData(const float* magnitudes, VA_DWORD result)
{
    /* Copies all 256 floats whatever the result is, so the caller must pass a full array even when
       setting an error; it may discard the array afterwards. */
    memcpy(g_data, magnitudes, sizeof g_data);
    g_dataResult = result;
}
void FakeAudio_SetTags(const char* block)
{
    /* Keeps only the pointer, so the block must outlive its use. NULL stands for a file without a
       tag. */
    g_tags = block;
}

VA_DWORD BASS_GetVersion(void)
{
    return FAKE_VERSION;
}

VA_BOOL BASS_Init(int device, VA_DWORD freq, VA_DWORD flags, void* win, const void* clsid)
{
    char line[128];
    /* The pointers are logged only as present or null, since their addresses would differ from run
       to run. */
    snprintf(line, sizeof line, "Init %d %u %u %s %s", device, (unsigned)freq, (unsigned)flags,
             win ? "window" : "null", clsid ? "clsid" : "null");
    logLine(line);
    return g_initResult;
}

VA_BOOL BASS_Free(void)
{
    logLine("Free");
    return 1;
}

VA_HSTREAM BASS_StreamCreateFile(VA_BOOL mem, const void* file, VA_QWORD offset, VA_QWORD length,
                                 VA_DWORD flags)
{
    char line[600];
    const char* name = (const char*)file;
    /* The file argument is read as path text whatever mem says. A path too long for the buffer is
       cut in the log, while the check below still sees all of it. */
    snprintf(line, sizeof line, "StreamCreateFile %d %s %llu %llu %u", mem, name,
             (unsigned long long)offset, (unsigned long long)length, (unsigned)flags);
    logLine(line);
    /* A path containing "unplayable" is refused after logging, so the failed attempt still shows
       in the log and uses up no handle. */
    if (strstr(name, "unplayable"))
        return 0;
    return g_nextStream++;
}

/* Logs the call even for handle 0, which it then reports as failed. */
static VA_BOOL logHandle(const char* call, VA_DWORD handle)
{
    char line[64];
    snprintf(line, sizeof line, "%s %u", call, (unsigned)handle);
    logLine(line);
    return handle != 0;
}

VA_BOOL BASS_StreamFree(VA_HSTREAM handle)
{
    return logHandle("StreamFree", handle);
}

VA_BOOL BASS_ChannelPlay(VA_DWORD handle, VA_BOOL restart)
{
    char line[64];
    snprintf(line, sizeof line, "ChannelPlay %u %d", (unsigned)handle, restart);
    logLine(line);
    return handle != 0;
}

VA_BOOL BASS_ChannelStop(VA_DWORD handle)
{
    return logHandle("ChannelStop", handle);
}

/* The level and data calls are polled every tick; they stay out of the log. */
VA_DWORD BASS_ChannelGetLevel(VA_DWORD handle)
{
    return handle == 0 ? VELLMOOR_AUDIO_ERROR : g_level;
}

#ifndef FAKE_WITHOUT_GETDATA
VA_DWORD BASS_ChannelGetData(VA_DWORD handle, void* buffer, VA_DWORD length)
{
    /* The length is compared as a request code and not used as a byte count; the buffer must have
       room for 256 floats. */
    if (handle == 0 || length != VELLMOOR_AUDIO_DATA_FFT512)
        return VELLMOOR_AUDIO_ERROR;
    /* A result of 0 or the error value leaves the caller's buffer untouched. */
    if (g_dataResult != 0 && g_dataResult != VELLMOOR_AUDIO_ERROR)
        memcpy(buffer, g_data, sizeof g_data);
    return g_dataResult;
}
#endif

const char* BASS_ChannelGetTags(VA_DWORD handle, VA_DWORD tags)
{
    /* Every nonzero handle gets the same block; other tag kinds give NULL. */
    return handle != 0 && tags == VELLMOOR_AUDIO_TAG_ID3 ? g_tags : NULL;
}

#ifdef FAKE_WITH_SOUND_LANE
/* The sound lane's calls: a 44.1 kHz stereo stream whose length and heard position the test
 * sets; a seek is logged and moves the position. */
static VA_QWORD g_lengthBytes = 0;
static VA_QWORD g_positionBytes = 0;

void FakeAudio_SetLengthBytes(VA_QWORD bytes)
{
    g_lengthBytes = bytes;
}
void FakeAudio_SetPositionBytes(VA_QWORD bytes)
{
    g_positionBytes = bytes;
}

VA_BOOL BASS_ChannelGetInfo(VA_DWORD handle, VA_CHANNELINFO* info)
{
    if (handle == 0 || info == NULL)
        return 0;
    /* The rate must agree with the 44100 in the two conversions below, which also count 4 bytes
       per stereo frame. */
    info->freq = 44100;
    info->chans = 2;
    info->flags = 0;
    return 1;
}

VA_QWORD BASS_ChannelGetLength(VA_DWORD handle, VA_DWORD mode)
{
    return handle == 0 || mode != VELLMOOR_AUDIO_POS_BYTE ? VELLMOOR_AUDIO_QWORD_ERROR
                                                          : g_lengthBytes;
}

VA_QWORD BASS_ChannelGetPosition(VA_DWORD handle, VA_DWORD mode)
{
    return handle == 0 || mode != VELLMOOR_AUDIO_POS_BYTE ? VELLMOOR_AUDIO_QWORD_ERROR
                                                          : g_positionBytes;
}

VA_BOOL BASS_ChannelSetPosition(VA_DWORD handle, VA_QWORD pos, VA_DWORD mode)
{
    char line[96];
    /* A refused seek is neither logged nor moves the position. */
    if (handle == 0 || mode != VELLMOOR_AUDIO_POS_BYTE)
        return 0;
    snprintf(line, sizeof line, "ChannelSetPosition %u %llu", handle, (unsigned long long)pos);
    logLine(line);
    g_positionBytes = pos;
    return 1;
}

double BASS_ChannelBytes2Seconds(VA_DWORD handle, VA_QWORD pos)
{
    /* 176400 bytes make one second. */
    return handle == 0 ? -1.0 : (double)pos / 4.0 / 44100.0;
}

VA_QWORD BASS_ChannelSeconds2Bytes(VA_DWORD handle, double pos)
{
    /* Rounds to a whole frame before multiplying, so the result is always a multiple of 4. For
       0.00002 s, 0.882 + 0.5 is cut to 1 frame, or 4 bytes. */
    return handle == 0 || pos < 0 ? VELLMOOR_AUDIO_QWORD_ERROR
                                  : (VA_QWORD)(pos * 44100.0 + 0.5) * 4u;
}
#endif
