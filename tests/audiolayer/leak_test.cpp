// Built with AddressSanitizer and UBSan over the layer's own sources: LeakSanitizer fails this
// program when open/play/free cycles leave anything behind.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "vellmoor_audio.h"

namespace {

using namespace std::chrono_literals;
using vellmoor::audio::testing::scratchPath;
using vellmoor::audio::testing::writeTone;

TEST(Cycles, OpenPlayFreeLeavesNothingBehind)
{
    std::vector<std::string> paths{scratchPath("a.wav"), scratchPath("b.ogg"),
                                   scratchPath("c.wav")};
    writeTone(paths[0], {.seconds = 0.5, .amplitudes = {0.5, 0.3}});
    writeTone(paths[1], {.seconds = 0.5, .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS});
    writeTone(paths[2], {.rate = 22050, .seconds = 0.05});
    if (vellmoor::audio::testing::haveLame() &&
        vellmoor::audio::testing::encodeMp3(paths[0], scratchPath("d.mp3"))) {
        paths.push_back(scratchPath("d.mp3"));
    }
    vellmoor::audio::testing::writeBytes(scratchPath("bad.wav"), "RIFF");
    paths.push_back(scratchPath("bad.wav"));
    paths.push_back(scratchPath("missing.wav"));

    float bins[256];
    for (int device : {-1, 0}) {
        ASSERT_NE(BASS_Init(device, 44100, 0, nullptr, nullptr), 0);
        for (int round = 0; round < 25; ++round) {
            for (const auto& path : paths) {
                const VA_HSTREAM h = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
                if (h == 0) {
                    continue;
                }
                BASS_ChannelPlay(h, 1);
                std::this_thread::sleep_for(2ms);
                BASS_ChannelGetLevel(h);
                BASS_ChannelGetData(h, bins, VELLMOOR_AUDIO_DATA_FFT512);
                BASS_ChannelGetTags(h, VELLMOOR_AUDIO_TAG_ID3);
                if (round % 2 == 0) {
                    BASS_ChannelPlay(h, 1);
                    BASS_ChannelStop(h);
                    BASS_StreamFree(h);
                }
                // Odd rounds leave the stream open for BASS_Free to take along.
            }
        }
        // The short file runs to its end while still open.
        const VA_HSTREAM last = BASS_StreamCreateFile(0, paths[2].c_str(), 0, 0, 0);
        BASS_ChannelPlay(last, 1);
        // Its 50 ms are heard in real time: on a busy machine the device may take far longer
        // to pull them, so wait for the end instead of guessing how long it takes.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (BASS_ChannelGetLevel(last) != VELLMOOR_AUDIO_ERROR &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(BASS_ChannelGetLevel(last), VELLMOOR_AUDIO_ERROR);
        ASSERT_NE(BASS_Free(), 0);
    }
}

} // namespace
