/*
 * Drives the fake layer from a test by looking up each control with dlsym on every call, so a call
 * reaches whichever layer AudioLibHandle holds at that moment, and a layer that exports the
 * controls must be loaded first.
 */
#pragma once

// The test controls of the fake audio layer, looked up in the loaded layer by name.
#include "AudioLibrary.h"

#include <dlfcn.h>

#include <cstdint>

#include <string>

namespace FakeLayer {

template <typename Fn> Fn control(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(AudioLib::AudioLibHandle, name));
}

// Copies the text, so the result outlasts a later clearLog or unload.
inline std::string log()
{
    return control<const char* (*)()>("FakeAudio_Log")();
}
inline void clearLog()
{
    control<void (*)()>("FakeAudio_ClearLog")();
}
inline void setSink(void (*sink)(const char*))
{
    control<void (*)(void (*)(const char*))>("FakeAudio_SetSink")(sink);
}
inline void setLevel(std::uint32_t level)
{
    control<void (*)(std::uint32_t)>("FakeAudio_SetLevel")(level);
}
inline void setData(const float* magnitudes, std::uint32_t result)
{
    control<void (*)(const float*, std::uint32_t)>("FakeAudio_SetData")(magnitudes, result);
}
inline void setTags(const char* block)
{
    control<void (*)(const char*)>("FakeAudio_SetTags")(block);
}

} // namespace FakeLayer
