// The built shared library as the program sees it: loaded by file name, bound by symbol name.
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#define VELLMOOR_AUDIO_NO_PROTOTYPES
#include "fixtures.h"
#include "vellmoor_audio.h"

namespace {

struct Library
{
    void* handle = dlopen(VELLMOOR_AUDIO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    template <typename Fn> Fn bind(const char* name) const
    {
        return reinterpret_cast<Fn>(dlsym(handle, name));
    }
};

TEST(SharedLibrary, ExportsTheTenCallsThatPlayAFile)
{
    ASSERT_EQ(std::string(VELLMOOR_AUDIO_LIBRARY_PATH)
                  .substr(std::string(VELLMOOR_AUDIO_LIBRARY_PATH).rfind('/') + 1),
              VELLMOOR_AUDIO_LIBRARY_NAME);
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto getVersion = lib.bind<VA_GetVersion_fn>("BASS_GetVersion");
    auto init = lib.bind<VA_Init_fn>("BASS_Init");
    auto freeAll = lib.bind<VA_Free_fn>("BASS_Free");
    auto create = lib.bind<VA_StreamCreateFile_fn>("BASS_StreamCreateFile");
    auto freeStream = lib.bind<VA_StreamFree_fn>("BASS_StreamFree");
    auto play = lib.bind<VA_ChannelPlay_fn>("BASS_ChannelPlay");
    auto stop = lib.bind<VA_ChannelStop_fn>("BASS_ChannelStop");
    auto level = lib.bind<VA_ChannelGetLevel_fn>("BASS_ChannelGetLevel");
    auto data = lib.bind<VA_ChannelGetData_fn>("BASS_ChannelGetData");
    auto tags = lib.bind<VA_ChannelGetTags_fn>("BASS_ChannelGetTags");
    for (const void* fn : {reinterpret_cast<void*>(getVersion), reinterpret_cast<void*>(init),
                           reinterpret_cast<void*>(freeAll), reinterpret_cast<void*>(create),
                           reinterpret_cast<void*>(freeStream), reinterpret_cast<void*>(play),
                           reinterpret_cast<void*>(stop), reinterpret_cast<void*>(level),
                           reinterpret_cast<void*>(data), reinterpret_cast<void*>(tags)}) {
        ASSERT_NE(fn, nullptr);
    }

    EXPECT_EQ(getVersion(), VELLMOOR_AUDIO_VERSION);
    // As the program calls it: default device, 44.1 kHz, no flags, an owner window, no class.
    int window = 0;
    ASSERT_NE(init(-1, 44100, 0, &window, nullptr), 0);
    const std::string path = vellmoor::audio::testing::scratchPath("library.wav");
    vellmoor::audio::testing::writeTone(path, {.seconds = 2.0, .amplitudes = {0.5, 0.5}});
    const VA_HSTREAM h = create(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(tags(h, VELLMOOR_AUDIO_TAG_ID3), nullptr);
    play(h, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_NEAR(level(h) & 0xFFFF, 16384, 100);
    float bins[512];
    EXPECT_EQ(data(h, bins, VELLMOOR_AUDIO_DATA_FFT512), 2048u);
    stop(h);
    EXPECT_EQ(level(h), VELLMOOR_AUDIO_ERROR);
    freeStream(h);
    freeAll();
}

} // namespace
