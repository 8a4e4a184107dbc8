// Loading and unloading the audio layer: which files count as a usable layer, and that a
// refused or unloaded layer leaves nothing bound and nothing loaded.
#include "AudioLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

using namespace AudioLib;

namespace {

std::string layerFolder(const char* variant)
{
    return std::string(FAKE_LAYER_ROOT) + "/" + variant;
}

std::string layerFile(const char* variant)
{
    return layerFolder(variant) + "/" VELLMOOR_AUDIO_LIBRARY_NAME;
}

// RTLD_NOLOAD yields a handle only if the file is already in the process, so the probe never loads
// it. A hit adds a reference, which dlclose gives back; otherwise the probe itself would keep the
// layer mapped.
bool stillMapped(const std::string& file)
{
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// True if even one pointer is left set. Refusal and unload tests need this form, since the
// negation of allEntryPointsBound would also accept a half-cleared set.
bool anyEntryPointBound()
{
    return BASS_GetVersion || BASS_Init || BASS_Free || BASS_StreamCreateFile || BASS_StreamFree ||
           BASS_ChannelPlay || BASS_ChannelStop || BASS_ChannelGetLevel || BASS_ChannelGetData ||
           BASS_ChannelGetTags;
}

// Kept apart from the required calls because a layer without these still loads.
bool anySoundLaneCallBound()
{
    return BASS_ChannelGetInfo || BASS_ChannelGetLength || BASS_ChannelGetPosition ||
           BASS_ChannelSetPosition || BASS_ChannelBytes2Seconds || BASS_ChannelSeconds2Bytes;
}

bool allEntryPointsBound()
{
    return BASS_GetVersion && BASS_Init && BASS_Free && BASS_StreamCreateFile && BASS_StreamFree &&
           BASS_ChannelPlay && BASS_ChannelStop && BASS_ChannelGetLevel && BASS_ChannelGetData &&
           BASS_ChannelGetTags;
}

// Counted in the test's own memory, because the layer's log disappears with the layer when it is
// unloaded.
int g_frees = 0;
void countFree(const char* line)
{
    // Compares the whole line, so "StreamFree 100" is not counted.
    if (std::string(line) == "Free")
        ++g_frees;
}

class Binding : public ::testing::Test
{
protected:
    // The loaded layer and the search folder are shared by the whole process. Resetting them here
    // also covers a test that an ASSERT ended early.
    void TearDown() override
    {
        UnloadAudioLibrary();
        SetAudioLibrarySearchDir({});
    }
};

} // namespace

TEST_F(Binding, EmptyNameFindsTheLayerInTheSearchFolder)
{
    SetAudioLibrarySearchDir(layerFolder("full"));
    ASSERT_TRUE(LoadAudioLibrary(""));
    EXPECT_NE(AudioLibHandle, nullptr);
    EXPECT_TRUE(allEntryPointsBound());
    EXPECT_EQ(BASS_GetVersion(), 0x02040000u);
    EXPECT_TRUE(stillMapped(layerFile("full")));
}

TEST_F(Binding, RefusedLayersLeaveNothingLoaded)
{
    // A folder without the file, and a layer lacking one entry point: both count as absent.
    for (const char* variant : {"empty", "incomplete"}) {
        SCOPED_TRACE(variant);
        SetAudioLibrarySearchDir(layerFolder(variant));
        // An empty name can also fall back to the system library path, so this expects no usable
        // layer there.
        EXPECT_FALSE(LoadAudioLibrary(""));
        EXPECT_EQ(AudioLibHandle, nullptr);
        EXPECT_FALSE(anyEntryPointBound());
    }
    // The incomplete file exists and can be opened, so this shows that the refusal closed it
    // again.
    EXPECT_FALSE(stillMapped(layerFile("incomplete")));
}

TEST_F(Binding, TheSoundLaneCallsAreOptional)
{
    // A layer from before the sound lane still plays music; one with the calls has them all.
    SetAudioLibrarySearchDir(layerFolder("full"));
    ASSERT_TRUE(LoadAudioLibrary(""));
    EXPECT_TRUE(allEntryPointsBound());
    EXPECT_FALSE(HasSoundLaneCalls());
    EXPECT_FALSE(anySoundLaneCallBound());
    // Needed before the switch: a load while a layer is loaded keeps the old one.
    UnloadAudioLibrary();

    SetAudioLibrarySearchDir(layerFolder("lane"));
    ASSERT_TRUE(LoadAudioLibrary(""));
    EXPECT_TRUE(HasSoundLaneCalls());
    // 7.3 s at 44100 frames a second is 321930 frames, at 4 bytes each.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(1, 7.3), 321930u * 4u);
    UnloadAudioLibrary();
    EXPECT_FALSE(HasSoundLaneCalls()) << "nothing loaded";
    EXPECT_FALSE(anySoundLaneCallBound()) << "unloading clears the optional calls too";
}

TEST_F(Binding, AnotherVersionStillBindsTheVersionIsTheCallersTest)
{
    SetAudioLibrarySearchDir(layerFolder("v23"));
    ASSERT_TRUE(LoadAudioLibrary(""));
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0203u);
}

TEST_F(Binding, AGivenNameIsLoadedAsItIs)
{
    SetAudioLibrarySearchDir(layerFolder("full"));
    // The search folder holds a usable layer, so a refusal here proves that a given name does not
    // fall back to it.
    EXPECT_FALSE(LoadAudioLibrary(layerFolder("empty") + "/libnothing-here.so"));
    EXPECT_EQ(AudioLibHandle, nullptr);
    ASSERT_TRUE(LoadAudioLibrary(layerFile("v23")));
    EXPECT_EQ(BASS_GetVersion(), 0x02030000u);
}

TEST_F(Binding, LoadingWhileLoadedKeepsTheFirstLayer)
{
    ASSERT_TRUE(LoadAudioLibrary(layerFile("v23")));
    void* first = AudioLibHandle;
    // Returns true because a layer is available, although the named file is not opened.
    EXPECT_TRUE(LoadAudioLibrary(layerFile("full")));
    EXPECT_EQ(AudioLibHandle, first);
    EXPECT_EQ(BASS_GetVersion(), 0x02030000u);
    EXPECT_FALSE(stillMapped(layerFile("full")));
}

TEST_F(Binding, UnloadingFreesTheLayerThenReleasesIt)
{
    ASSERT_TRUE(LoadAudioLibrary(layerFile("full")));
    using SetSink = void (*)(void (*)(const char*));
    // Installed straight in the layer so that the Free logged during unloading is still seen.
    reinterpret_cast<SetSink>(dlsym(AudioLibHandle, "FakeAudio_SetSink"))(countFree);
    g_frees = 0;
    UnloadAudioLibrary();
    EXPECT_EQ(g_frees, 1);
    EXPECT_EQ(AudioLibHandle, nullptr);
    EXPECT_FALSE(anyEntryPointBound());
    EXPECT_FALSE(stillMapped(layerFile("full")));

    UnloadAudioLibrary(); // nothing loaded: no call reaches any layer
    // The count stays at 1 from the first unload.
    EXPECT_EQ(g_frees, 1);
    EXPECT_TRUE(LoadAudioLibrary(layerFile("full")));
}

// Runs as a test entry of its own, with the full fake layer's folder on LD_LIBRARY_PATH.
TEST(SystemLibraryPath, DISABLED_EmptyNameFallsBackToTheLibraryPath)
{
    // This folder has no layer file, so only the library path can supply one.
    SetAudioLibrarySearchDir(layerFolder("empty"));
    ASSERT_TRUE(LoadAudioLibrary(""));
    EXPECT_TRUE(stillMapped(layerFile("full")));
    // There is no fixture here, so the shared state is reset by hand.
    UnloadAudioLibrary();
    SetAudioLibrarySearchDir({});
}
