// Recording against a real PulseAudio server the test starts itself: the computer's own
// playback captured through a null sink's monitor, the formats a server may deliver, and a
// device that goes away while it is being recorded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture_buffer.h"
#include "fixtures.h"
#include "pulse_server.h"
#include "vellmoor_audio.h"

namespace vellmoor::audio::testing {
namespace {

// Waits for something the server does in its own time; a generous bound, not a timing claim.
template <typename Condition> bool eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

struct Listed
{
    std::string name;
    VA_DWORD flags = 0;
};

std::vector<Listed> listDevices()
{
    std::vector<Listed> found;
    VA_DEVICEINFO info{};
    for (VA_DWORD i = 0; BASS_RecordGetDeviceInfo(i, &info); ++i)
        found.push_back({info.name, info.flags});
    return found;
}

int indexOf(const std::vector<Listed>& devices, const std::string& name)
{
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int leftLevel(VA_DWORD word)
{
    return static_cast<int>(word & 0xFFFFu);
}

class Capture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The real server, never SDL's silent stand-in the sanitizer runs ask for elsewhere.
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        server_ = std::make_unique<PulseServer>();
    }
    void TearDown() override
    {
        BASS_RecordFree();
        server_.reset();
        unsetenv("SDL_AUDIODRIVER");
    }

    // Starts recording the named device; the handle, or 0 with a failure recorded.
    VA_HRECORD startOn(const std::string& name, VA_DWORD flags, VA_RECORDPROC proc,
                       void* user = nullptr)
    {
        const auto devices = listDevices();
        const int index = indexOf(devices, name);
        EXPECT_GE(index, 0) << name << " is not listed";
        if (index < 0 || !BASS_RecordInit(index))
            return 0;
        return BASS_RecordStart(0, 0, flags, proc, user);
    }

    std::unique_ptr<PulseServer> server_;
};

TEST_F(Capture, ListsMonitorsAndMarksTheDefaultOutputsOne)
{
    server_->loadNullSink("speakers", "Speakers");
    server_->loadNullSink("headset", "Headset");
    server_->setDefaultSink("headset");

    auto devices = listDevices();
    const int speakers = indexOf(devices, "Monitor of Speakers");
    const int headset = indexOf(devices, "Monitor of Headset");
    ASSERT_GE(speakers, 0);
    ASSERT_GE(headset, 0);
    EXPECT_TRUE(devices[speakers].flags & VELLMOOR_AUDIO_DEVICE_MONITOR);
    EXPECT_TRUE(devices[headset].flags & VELLMOOR_AUDIO_DEVICE_MONITOR);
    EXPECT_TRUE(devices[headset].flags & VELLMOOR_AUDIO_DEVICE_DEFAULT_MONITOR);
    EXPECT_FALSE(devices[speakers].flags & VELLMOOR_AUDIO_DEVICE_DEFAULT_MONITOR);
    VA_DEVICEINFO info{};
    ASSERT_TRUE(BASS_RecordGetDeviceInfo(0, &info));
    EXPECT_STREQ(info.driver, "pulseaudio");

    // A device that comes or goes shows when the list is read again.
    const int module = server_->loadNullSink("usb", "USB_Card");
    server_->unloadModule(module);
    server_->loadNullSink("hdmi", "HDMI");
    devices = listDevices();
    EXPECT_GE(indexOf(devices, "Monitor of HDMI"), 0);
    EXPECT_EQ(indexOf(devices, "Monitor of USB_Card"), -1);
}

TEST_F(Capture, NoSoundServerListsNothing)
{
    server_.reset();
    VA_DEVICEINFO info{};
    EXPECT_FALSE(BASS_RecordGetDeviceInfo(0, &info));
    EXPECT_FALSE(BASS_RecordGetDeviceInfo(1, &info));
    ASSERT_TRUE(BASS_RecordInit(-1));
    EXPECT_EQ(BASS_RecordStart(0, 0, 0, nullptr, nullptr), 0u);
}

struct FormatCase
{
    const char* label;
    const char* sinkFormat; // the server's sample format for the sink
    int rate;
    int channels;
    bool pull;    // pull the blocks instead of being called with them
    bool asFloat; // ask for float blocks
};

class CaptureFormats : public Capture, public ::testing::WithParamInterface<FormatCase>
{
};

struct Collected
{
    std::atomic<int> blocks{0};
    std::atomic<int> peak{0}; // of the 16-bit blocks the callback got
};

VA_BOOL collect(VA_HRECORD, const void* buffer, VA_DWORD length, void* user)
{
    auto* seen = static_cast<Collected*>(user);
    const auto* samples = static_cast<const int16_t*>(buffer);
    int peak = seen->peak;
    for (VA_DWORD i = 0; i < length / 2; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    seen->peak = peak;
    ++seen->blocks;
    return 1;
}

// The sink's own sound played into it comes back through its monitor: the level rises from
// silence to the tone's, the spectrum peaks at its pitch, and the blocks carry it, in every
// format the server may deliver.
TEST_P(CaptureFormats, TheLevelFollowsWhatThePlaybackPlays)
{
    const FormatCase& c = GetParam();
    server_->loadNullSink("out", "Out",
                          std::string("format=") + c.sinkFormat + " rate=" +
                              std::to_string(c.rate) + " channels=" + std::to_string(c.channels));
    Collected seen;
    const VA_DWORD flags = c.asFloat ? VELLMOOR_AUDIO_SAMPLE_FLOAT : 0;
    const VA_HRECORD handle = startOn("Monitor of Out", flags, c.pull ? nullptr : &collect, &seen);
    ASSERT_NE(handle, 0u);
    VA_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(handle, &info));
    EXPECT_EQ(info.freq, static_cast<VA_DWORD>(c.rate));
    EXPECT_EQ(info.chans, static_cast<VA_DWORD>(c.channels));
    EXPECT_EQ(BASS_ChannelIsActive(handle), VELLMOOR_AUDIO_ACTIVE_PLAYING);

    // Silence first: the monitor of a sink nobody plays into.
    std::vector<uint8_t> pulled(1 << 16);
    float pulledPeak = 0.0f;
    const auto pull = [&] {
        const VA_DWORD request =
            static_cast<VA_DWORD>(pulled.size()) | (c.asFloat ? VELLMOOR_AUDIO_DATA_FLOAT : 0);
        const VA_DWORD got = BASS_ChannelGetData(handle, pulled.data(), request);
        if (got == VELLMOOR_AUDIO_ERROR)
            return;
        ASSERT_EQ(got % (c.channels * (c.asFloat ? 4 : 2)), 0u) << "whole frames only";
        for (VA_DWORD i = 0; c.asFloat && i < got / 4; ++i)
            pulledPeak = std::max(pulledPeak, std::abs(reinterpret_cast<float*>(pulled.data())[i]));
        for (VA_DWORD i = 0; !c.asFloat && i < got / 2; ++i)
            pulledPeak = std::max(
                pulledPeak, std::abs(reinterpret_cast<int16_t*>(pulled.data())[i]) / 32768.0f);
    };
    ASSERT_TRUE(eventually([&] {
        if (c.pull)
            pull();
        return BASS_ChannelGetLevel(handle) != VELLMOOR_AUDIO_ERROR;
    }));
    EXPECT_LT(leftLevel(BASS_ChannelGetLevel(handle)), 100);

    ToneSpec tone;
    tone.rate = 44100;
    tone.seconds = 4.0;
    tone.frequency = 1000.0;
    tone.amplitudes = {0.5, 0.5};
    const std::string file = scratchPath(std::string("tone-") + c.label + ".wav");
    writeTone(file, tone);
    server_->play("out", file);

    // Half of full scale: 16384 on the 0..32768 scale, give or take the server's resampling.
    ASSERT_TRUE(eventually([&] {
        if (c.pull)
            pull();
        return leftLevel(BASS_ChannelGetLevel(handle)) > 14000;
    })) << "the level never rose";
    EXPECT_LT(leftLevel(BASS_ChannelGetLevel(handle)), 19000);
    VA_DWORD word = BASS_ChannelGetLevel(handle);
    EXPECT_EQ(word & 0xFFFFu, word >> 16) << "left and right alike";

    std::vector<float> bins(256);
    ASSERT_EQ(BASS_ChannelGetData(handle, bins.data(), VELLMOOR_AUDIO_DATA_FFT512),
              static_cast<VA_DWORD>(512 * c.channels * 2));
    const auto loudest = std::max_element(bins.begin(), bins.end()) - bins.begin();
    const double expectedBin = 1000.0 * 512 / c.rate;
    EXPECT_NEAR(static_cast<double>(loudest), expectedBin, 1.0);

    if (c.pull) {
        EXPECT_GT(pulledPeak, 0.4f);
        EXPECT_LT(pulledPeak, 0.6f);
    } else {
        EXPECT_GT(seen.blocks.load(), 0);
        EXPECT_GT(seen.peak.load(), 13000);
    }
    EXPECT_TRUE(BASS_ChannelStop(handle));
    EXPECT_EQ(BASS_ChannelIsActive(handle), VELLMOOR_AUDIO_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetLevel(handle), VELLMOOR_AUDIO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureFormats,
    ::testing::Values(FormatCase{"s16_44k_stereo_callback", "s16le", 44100, 2, false, false},
                      FormatCase{"float_48k_mono_callback", "float32le", 48000, 1, false, false},
                      FormatCase{"s16_48k_mono_pull", "s16le", 48000, 1, true, false},
                      FormatCase{"float_44k_stereo_pull_float", "float32le", 44100, 2, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Capture, ADeviceThatGoesEndsTheRecordingWithoutHanging)
{
    const int module = server_->loadNullSink("gone", "Gone");
    const VA_HRECORD handle = startOn("Monitor of Gone", 0, nullptr);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(eventually([&] { return BASS_ChannelGetLevel(handle) != VELLMOOR_AUDIO_ERROR; }));

    server_->unloadModule(module);
    EXPECT_TRUE(
        eventually([&] { return BASS_ChannelIsActive(handle) == VELLMOOR_AUDIO_ACTIVE_STOPPED; }));
    EXPECT_EQ(BASS_ChannelGetLevel(handle), VELLMOOR_AUDIO_ERROR);
    std::vector<float> bins(256);
    EXPECT_EQ(BASS_ChannelGetData(handle, bins.data(), VELLMOOR_AUDIO_DATA_FFT512),
              VELLMOOR_AUDIO_ERROR);
    // While a recording holds it, SDL keeps a device that went in its list; once freed, the
    // list is read afresh (and the server tells of a gone source in its own time).
    EXPECT_TRUE(BASS_RecordFree());
    EXPECT_TRUE(eventually([] { return indexOf(listDevices(), "Monitor of Gone") == -1; }));
    // A fresh start after the loss works.
    server_->loadNullSink("back", "Back");
    EXPECT_NE(startOn("Monitor of Back", 0, nullptr), 0u);
}

TEST_F(Capture, TheDefaultInputIsTheDefaultSourceAndOneRecordingAtATime)
{
    server_->loadNullSink("main", "Main");
    server_->setDefaultSink("main");
    runCommand("pactl set-default-source main.monitor");
    const auto devices = listDevices();
    const int main = indexOf(devices, "Monitor of Main");
    ASSERT_GE(main, 0);
    EXPECT_TRUE(devices[main].flags & VELLMOOR_AUDIO_DEVICE_DEFAULT);
    EXPECT_FALSE(BASS_RecordInit(static_cast<int>(devices.size())));
    ASSERT_TRUE(BASS_RecordInit(-1));
    EXPECT_FALSE(BASS_RecordInit(-1)) << "already chosen";
    const VA_HRECORD handle = BASS_RecordStart(0, 0, 0, nullptr, nullptr);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(BASS_RecordStart(0, 0, 0, nullptr, nullptr), 0u);
    VA_DEVICEINFO info{};
    ASSERT_TRUE(BASS_RecordGetDeviceInfo(0, &info));
}

} // namespace

// Falling behind: the buffer keeps the newest audio and never grows.
TEST(DropOldestBuffer, KeepsTheNewestWholeFramesWithinItsCapacity)
{
    DropOldestBuffer buffer;
    buffer.reset(10, 4); // 2 frames of 4 bytes
    ASSERT_EQ(buffer.capacity(), 8u);
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    buffer.write(bytes.data(), 4);     // frame 0
    buffer.write(bytes.data() + 4, 8); // frames 1, 2: frame 0 dropped
    EXPECT_EQ(buffer.size(), 8u);
    EXPECT_EQ(buffer.droppedBytes(), 4u);
    std::vector<uint8_t> out(20, 0xFF);
    EXPECT_EQ(buffer.read(out.data(), 7), 4u) << "a part frame waits";
    EXPECT_EQ(out[0], 4);
    buffer.write(bytes.data() + 12, 8); // frames 3, 4 over frame 2
    EXPECT_EQ(buffer.droppedBytes(), 8u);
    EXPECT_EQ(buffer.read(out.data(), 20), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
              std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 20));
    buffer.write(bytes.data(), 20); // more than fits at once
    EXPECT_EQ(buffer.size(), 8u);
    EXPECT_EQ(buffer.read(out.data(), 20), 8u);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(buffer.droppedBytes(), 20u);
}

} // namespace vellmoor::audio::testing
