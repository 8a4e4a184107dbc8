// The C entry points end to end, playing into the silent sink in real time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "api_internal.h"
#include "decoder.h"
#include "fifo_rescue.h"
#include "fixtures.h"
#include "vellmoor_audio.h"

namespace vellmoor::audio {
namespace {

using namespace std::chrono_literals;
using testing::ToneSpec;

constexpr VA_DWORD kErr = VELLMOOR_AUDIO_ERROR;

// Fixture files, written once per test program.
struct Files
{
    std::string stereo;     // 1 kHz, left 0.5, right 0.25, 3 s
    std::string mono;       // 1 kHz at 0.8, 3 s
    std::string quietStart; // 0.4 s silence, then 1 kHz at 0.5 for 1 s
    std::string short_;     // 0.3 s tone
    std::string lowRate;    // 22.05 kHz, 1 kHz at 0.5, 3 s
    std::string ogg;
    std::string mp3;       // empty when lame is missing
    std::string mp3Tagged; // lower-case "tag", 30-character title
    std::string wavTagged; // "TAG"
    std::string longWav;   // 30 s
};

const Files& files()
{
    static const Files f = [] {
        Files f;
        f.stereo = testing::scratchPath("stereo.wav");
        testing::writeTone(f.stereo, {.seconds = 3.0, .amplitudes = {0.5, 0.25}});
        f.mono = testing::scratchPath("mono.wav");
        testing::writeTone(f.mono, {.seconds = 3.0, .amplitudes = {0.8}});
        f.quietStart = testing::scratchPath("quiet-start.wav");
        testing::writeTone(f.quietStart, {.seconds = 1.0, .amplitudes = {0.5}, .leadSeconds = 0.4});
        f.short_ = testing::scratchPath("short.wav");
        testing::writeTone(f.short_, {.seconds = 0.3, .amplitudes = {0.5}});
        f.lowRate = testing::scratchPath("low-rate.wav");
        testing::writeTone(f.lowRate, {.rate = 22050, .seconds = 3.0, .amplitudes = {0.5}});
        f.ogg = testing::scratchPath("tone.ogg");
        testing::writeTone(
            f.ogg,
            {.seconds = 1.0, .amplitudes = {0.5, 0.5}, .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS});
        f.wavTagged = testing::scratchPath("tagged.wav");
        testing::writeTone(f.wavTagged, {.seconds = 0.5});
        testing::appendBytes(f.wavTagged, testing::id3v1Block("TAG", "Title", "Artist"));
        f.longWav = testing::scratchPath("long.wav");
        testing::writeTone(f.longWav, {.seconds = 30.0, .amplitudes = {0.5}});
        if (testing::haveLame()) {
            const std::string source = testing::scratchPath("mp3-source.wav");
            testing::writeTone(source, {.seconds = 1.0, .amplitudes = {0.5, 0.5}});
            f.mp3 = testing::scratchPath("tone.mp3");
            f.mp3Tagged = testing::scratchPath("tagged.mp3");
            if (testing::encodeMp3(source, f.mp3) && testing::encodeMp3(source, f.mp3Tagged)) {
                testing::appendBytes(f.mp3Tagged,
                                     testing::id3v1Block("tag", std::string(30, 'T'), "Artist"));
            } else {
                f.mp3.clear();
                f.mp3Tagged.clear();
            }
        }
        return f;
    }();
    return f;
}

class Playback : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(BASS_Init(0, 44100, 0, nullptr, nullptr), 0); }
    void TearDown() override { EXPECT_NE(BASS_Free(), 0); }

    static VA_HSTREAM open(const std::string& path)
    {
        return BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    }

    // Waits until the heard position has passed `seconds` of the stream.
    static void waitHeard(VA_HSTREAM h, double seconds)
    {
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < giveUp) {
            const StreamProbe p = probeStream(h);
            if (p.heardFrame >= seconds * p.rate) {
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
        FAIL() << "the heard position did not reach " << seconds << " s";
    }

    static int peakBin(const std::vector<float>& bins)
    {
        return static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    }
};

uint32_t leftOf(VA_DWORD level)
{
    return level & 0xFFFFu;
}

uint32_t rightOf(VA_DWORD level)
{
    return level >> 16;
}

TEST(Lifecycle, VersionInitAndFreeFollowTheLibraryContract)
{
    EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
    EXPECT_EQ(BASS_StreamCreateFile(0, files().mono.c_str(), 0, 0, 0), 0u) << "before init";
    EXPECT_EQ(BASS_Free(), 0) << "nothing to free";
    EXPECT_EQ(BASS_Init(7, 44100, 0, nullptr, nullptr), 0) << "no such device";

    // The default device; on a machine without sound hardware this is the silent sink.
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << "already started";
    const VA_HSTREAM h = BASS_StreamCreateFile(0, files().mono.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    std::this_thread::sleep_for(150ms);
    EXPECT_NE(BASS_ChannelGetLevel(h), kErr);
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_EQ(BASS_ChannelGetLevel(h), kErr) << "freeing the layer frees its streams";

    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << "can start again";
    EXPECT_EQ(BASS_StreamFree(h), 0);
    const VA_HSTREAM next = BASS_StreamCreateFile(0, files().mono.c_str(), 0, 0, 0);
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, h) << "an old handle must not name a stream of the restarted layer";
    EXPECT_NE(BASS_Free(), 0);
}

TEST_F(Playback, OpensEachFormatAndRefusesWhatIsNoSound)
{
    const std::string dir = testing::scratchDir();
    const std::string empty = testing::scratchPath("empty.wav");
    testing::writeBytes(empty, "");
    const std::string truncated = testing::scratchPath("truncated.wav");
    testing::writeBytes(truncated, testing::readBytes(files().mono).substr(0, 30));
    const std::string garbage = testing::scratchPath("garbage.mp3");
    testing::writeBytes(garbage, testing::garbage(16384));
    const std::string textFile = testing::scratchPath("notes.ogg");
    testing::writeBytes(textFile, "This is not a sound file at all.\n");

    struct Case
    {
        std::string name;
        std::string path;
        bool opens;
    };
    std::vector<Case> cases{
        {"wav stereo", files().stereo, true},
        {"wav mono", files().mono, true},
        {"wav 22.05 kHz", files().lowRate, true},
        {"ogg vorbis", files().ogg, true},
        {"wav with ID3v1 appended", files().wavTagged, true},
        {"missing file", testing::scratchPath("missing.wav"), false},
        {"empty file", empty, false},
        {"wav cut inside its header", truncated, false},
        {"noise", garbage, false},
        {"text", textFile, false},
        {"folder", dir, false},
    };
    if (!files().mp3.empty()) {
        const std::string cutMp3 = testing::scratchPath("cut.mp3");
        testing::writeBytes(cutMp3, testing::readBytes(files().mp3).substr(0, 20));
        cases.push_back({"mp3", files().mp3, true});
        cases.push_back({"mp3 with lower-case tag", files().mp3Tagged, true});
        cases.push_back({"mp3 cut to 20 bytes", cutMp3, false});
    } else {
        ADD_FAILURE() << "lame is not installed; the mp3 cases did not run";
    }
    for (const auto& c : cases) {
        const VA_HSTREAM h = open(c.path);
        EXPECT_EQ(h != 0, c.opens) << c.name;
        if (h != 0) {
            EXPECT_NE(BASS_StreamFree(h), 0);
        }
    }
    EXPECT_EQ(BASS_StreamCreateFile(1, files().mono.c_str(), 0, 0, 0), 0u) << "memory streams";
    EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, 0), 0u);
}

// A FIFO without a writer would hold open() for ever and, with it, the program's
// user-interface thread; devices and sockets are no sound files either.
TEST_F(Playback, RefusesAtOnceWhatIsNoRegularFile)
{
    const std::string fifo = testing::scratchPath("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = testing::scratchPath("socket.wav");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string linkToFifo = testing::scratchPath("fifo-link.wav");
    std::filesystem::create_symlink(fifo, linkToFifo);
    const std::string linkToWav = testing::scratchPath("wav-link.wav");
    std::filesystem::create_symlink(files().stereo, linkToWav);

    struct Case
    {
        const char* name;
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {"FIFO without a writer", fifo, false}, {"link to that FIFO", linkToFifo, false},
        {"/dev/zero", "/dev/zero", false},      {"socket", socketPath, false},
        {"link to a wav", linkToWav, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FifoRescue rescue(fifo);
        const VA_HSTREAM h = open(c.path);
        EXPECT_FALSE(rescue.finish()) << "opening waited for a writer";
        EXPECT_EQ(h != 0, c.opens);
        if (h != 0) {
            EXPECT_NE(BASS_StreamFree(h), 0);
        }
    }
    ::close(sock);
}

TEST_F(Playback, LevelIsThePeakOfEachChannelAtFullScale32768)
{
    struct Case
    {
        const char* name;
        std::string path;
        double left;
        double right;
    };
    const std::vector<Case> cases{
        {"stereo 0.5 / 0.25", files().stereo, 0.5, 0.25},
        {"mono 0.8 on both sides", files().mono, 0.8, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VA_HSTREAM h = open(c.path);
        ASSERT_NE(h, 0u);
        ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
        waitHeard(h, 0.2);
        const VA_DWORD level = BASS_ChannelGetLevel(h);
        ASSERT_NE(level, kErr);
        // 16-bit samples and a 1 kHz peak that falls between samples: well under 0.5 %.
        EXPECT_NEAR(leftOf(level), c.left * 32768, c.left * 32768 * 0.005);
        EXPECT_NEAR(rightOf(level), c.right * 32768, c.right * 32768 * 0.005);
        BASS_StreamFree(h);
    }
}

TEST_F(Playback, LevelFollowsWhatIsHeardNotWhatIsDecoded)
{
    // The tone starts 0.4 s in; everything up to there has long been decoded at start.
    const VA_HSTREAM h = open(files().quietStart);
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 0.15);
    EXPECT_EQ(BASS_ChannelGetLevel(h), 0u);
    waitHeard(h, 0.6);
    const VA_DWORD level = BASS_ChannelGetLevel(h);
    EXPECT_NEAR(leftOf(level), 16384, 100);
    EXPECT_NEAR(rightOf(level), 16384, 100);
}

TEST_F(Playback, SpectrumWhilePlayingPeaksAtTheToneBin)
{
    struct Case
    {
        const char* name;
        std::string path;
        double amplitude;
        int bin;
        VA_DWORD bytes;
    };
    // 1 kHz is bin 12 at 44.1 kHz (86.1 Hz per bin) and bin 23 at 22.05 kHz (43.1 Hz).
    const std::vector<Case> cases{
        {"mono 44.1 kHz", files().mono, 0.8, 12, 512 * 1 * 2},
        {"stereo 44.1 kHz", files().stereo, 0.375, 12, 512 * 2 * 2},
        {"mono 22.05 kHz", files().lowRate, 0.5, 23, 512 * 1 * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VA_HSTREAM h = open(c.path);
        ASSERT_NE(h, 0u);
        ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
        waitHeard(h, 0.2);
        std::vector<float> bins(512, -1.0f);
        EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), VELLMOOR_AUDIO_DATA_FFT512), c.bytes);
        EXPECT_EQ(bins[256], -1.0f) << "only 256 magnitudes are written";
        bins.resize(256);
        EXPECT_EQ(peakBin(bins), c.bin);
        if (c.bin == 12) {
            EXPECT_NEAR(bins[12], 0.226 * c.amplitude, 0.01);
        }
        BASS_StreamFree(h);
    }
}

TEST_F(Playback, LevelAndSpectrumFailWhenNothingIsHeard)
{
    const VA_HSTREAM h = open(files().mono);
    ASSERT_NE(h, 0u);
    std::vector<float> bins(256);
    auto bothFail = [&](VA_DWORD handle, const char* when) {
        EXPECT_EQ(BASS_ChannelGetLevel(handle), kErr) << when;
        EXPECT_EQ(BASS_ChannelGetData(handle, bins.data(), VELLMOOR_AUDIO_DATA_FFT512), kErr)
            << when;
    };
    bothFail(0, "handle 0");
    bothFail(h + 1000, "not a stream");
    bothFail(h, "opened, not played");

    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 0.1);
    EXPECT_NE(BASS_ChannelGetData(h, bins.data(), VELLMOOR_AUDIO_DATA_FFT512), kErr);
    EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), 0x80000002u), kErr) << "another request";
    EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), 512), kErr) << "sample data request";
    EXPECT_EQ(BASS_ChannelGetData(h, nullptr, VELLMOOR_AUDIO_DATA_FFT512), kErr);

    ASSERT_NE(BASS_ChannelStop(h), 0);
    bothFail(h, "stopped");
    ASSERT_NE(BASS_StreamFree(h), 0);
    bothFail(h, "freed");
    EXPECT_EQ(BASS_StreamFree(h), 0);
    EXPECT_EQ(BASS_ChannelPlay(h, 1), 0);
    EXPECT_EQ(BASS_ChannelStop(h), 0);
}

TEST_F(Playback, StopsByItselfAtTheEndAndPlaysAgainFromTheStart)
{
    const VA_HSTREAM h = open(files().short_); // 0.3 s
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 0.1);
    EXPECT_NE(BASS_ChannelGetLevel(h), kErr) << "still playing";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(BASS_ChannelGetLevel(h), kErr) << "ended";
    std::vector<float> bins(256);
    EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), VELLMOOR_AUDIO_DATA_FFT512), kErr);
    const StreamProbe ended = probeStream(h);
    EXPECT_FALSE(ended.audible);
    EXPECT_NEAR(ended.heardFrame, 0.3 * 44100, 1.0) << "the end is where the last frame was";

    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 0.1);
    EXPECT_NEAR(leftOf(BASS_ChannelGetLevel(h)), 16384, 100);
}

TEST_F(Playback, PlayWhilePlayingStartsAgainAndStopHolds)
{
    const VA_HSTREAM h = open(files().mono);
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 0.5);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    EXPECT_LT(probeStream(h).heardFrame, 0.05 * 44100) << "back at the beginning";
    waitHeard(h, 0.1);
    EXPECT_NE(BASS_ChannelGetLevel(h), kErr);

    ASSERT_NE(BASS_ChannelStop(h), 0);
    const double stoppedAt = probeStream(h).heardFrame;
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(probeStream(h).audible);
    EXPECT_LE(probeStream(h).heardFrame, stoppedAt + 1.0) << "a stopped stream does not move";
}

TEST_F(Playback, HeardPositionAdvancesInRealTime)
{
    struct Case
    {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases{{"44.1 kHz", files().mono}, {"22.05 kHz", files().lowRate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VA_HSTREAM h = open(c.path);
        ASSERT_NE(h, 0u);
        ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
        waitHeard(h, 0.1);
        const auto t0 = std::chrono::steady_clock::now();
        const StreamProbe p0 = probeStream(h);
        std::this_thread::sleep_for(500ms);
        const StreamProbe p1 = probeStream(h);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double played = (p1.heardFrame - p0.heardFrame) / p1.rate;
        EXPECT_NEAR(played, wall, 0.06) << "heard " << played << " s in " << wall << " s";
        BASS_StreamFree(h);
    }
}

TEST_F(Playback, OpeningDecodesOnlyAheadOfPlayback)
{
    const VA_HSTREAM h = open(files().longWav); // 30 s
    ASSERT_NE(h, 0u);
    std::this_thread::sleep_for(100ms);
    const int64_t ahead = probeStream(h).decodedFrames;
    EXPECT_GT(ahead, 0);
    EXPECT_LE(ahead, 2 * 44100) << "decoded far more than the read-ahead";
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 1.5);
    const StreamProbe p = probeStream(h);
    EXPECT_GT(p.decodedFrames, p.heardFrame) << "decoding keeps ahead of what is heard";
    EXPECT_LE(p.decodedFrames, p.heardFrame + 3 * 44100);
}

TEST_F(Playback, Id3v1TagIsTheFilesLast128Bytes)
{
    struct Case
    {
        const char* name;
        std::string path;
        bool tagged;
    };
    std::vector<Case> cases{{"wav with TAG", files().wavTagged, true},
                            {"wav without a tag", files().mono, false},
                            {"ogg without a tag", files().ogg, false}};
    if (!files().mp3Tagged.empty()) {
        cases.push_back({"mp3 with lower-case tag and a full title", files().mp3Tagged, true});
        cases.push_back({"mp3 without a tag", files().mp3, false});
    } else {
        ADD_FAILURE() << "lame is not installed; the mp3 cases did not run";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VA_HSTREAM h = open(c.path);
        ASSERT_NE(h, 0u);
        const char* tag = BASS_ChannelGetTags(h, VELLMOOR_AUDIO_TAG_ID3);
        if (!c.tagged) {
            EXPECT_EQ(tag, nullptr);
            BASS_StreamFree(h);
            continue;
        }
        ASSERT_NE(tag, nullptr);
        const std::string bytes = testing::readBytes(c.path);
        const std::string tail = bytes.substr(bytes.size() - 128);
        EXPECT_EQ(std::string(tag, 128), tail);
        EXPECT_EQ(BASS_ChannelGetTags(h, 1), nullptr) << "other tag types";

        // The block was read at open: it outlives playing and a later change of the file.
        testing::writeBytes(c.path, bytes.substr(0, bytes.size() - 128) + std::string(128, 'X'));
        BASS_ChannelPlay(h, 1);
        std::this_thread::sleep_for(50ms);
        BASS_ChannelStop(h);
        EXPECT_EQ(BASS_ChannelGetTags(h, VELLMOOR_AUDIO_TAG_ID3), tag);
        EXPECT_EQ(std::string(tag, 128), tail);
        testing::writeBytes(c.path, bytes);
        BASS_StreamFree(h);
    }
    EXPECT_EQ(BASS_ChannelGetTags(0, VELLMOOR_AUDIO_TAG_ID3), nullptr);
}

TEST(Decoder, CountsTheFramesItActuallyReads)
{
    struct Case
    {
        const char* name;
        std::string path;
        int64_t frames;
        int64_t tolerance;
    };
    std::vector<Case> cases{{"wav", files().short_, 13230, 0}, {"ogg", files().ogg, 44100, 0}};
    if (!files().mp3.empty()) {
        // lame pads to whole 1152-sample frames; its Info header lets the decoder trim most.
        cases.push_back({"mp3", files().mp3, 44100, 2 * 1152});
        // Two header-less encodings of one second joined: only reading to the end tells.
        const std::string source = testing::scratchPath("joined-source.wav");
        testing::writeTone(source, {.seconds = 1.0});
        const std::string half = testing::scratchPath("headerless.mp3");
        ASSERT_TRUE(testing::encodeMp3(source, half, false));
        const std::string joined = testing::scratchPath("joined.mp3");
        testing::writeBytes(joined, testing::readBytes(half) + testing::readBytes(half));
        cases.push_back({"mp3 without Info header, joined", joined, 2 * 44100, 4 * 1152});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = Decoder::open(c.path);
        ASSERT_TRUE(decoder);
        std::vector<float> buffer(1000 * decoder->channels());
        int64_t total = 0;
        while (const int64_t got = decoder->read(buffer.data(), 1000)) {
            total += got;
        }
        EXPECT_NEAR(static_cast<double>(total), static_cast<double>(c.frames),
                    static_cast<double>(c.tolerance));
        ASSERT_TRUE(decoder->rewind());
        EXPECT_EQ(decoder->read(buffer.data(), 1000), 1000) << "reads again after rewinding";
    }
}

// A 32-bit float wav holds whatever bits were written, NaN and infinity included.
std::string floatWavWith(const std::string& name, const std::vector<float>& samples)
{
    const std::string path = testing::scratchPath(name);
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        EXPECT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    }
    return path;
}

TEST(Decoder, NonFiniteFloatSamplesAreSilenceAndOversAreFullScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> written{0.25f, nan, -0.5f, inf, -inf, 3e38f, -3e38f, 1.5f, -1.0f};
    const std::vector<float> expected{0.25f, 0.0f, -0.5f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    auto decoder = Decoder::open(floatWavWith("odd-values.wav", written));
    ASSERT_TRUE(decoder);
    std::vector<float> read(written.size() + 4, 7.0f);
    ASSERT_EQ(decoder->read(read.data(), static_cast<int64_t>(read.size())),
              static_cast<int64_t>(written.size()));
    read.resize(written.size());
    EXPECT_EQ(read, expected);
}

TEST_F(Playback, SpectrumAndLevelOfAFloatFileFullOfNonFiniteSamplesStayFinite)
{
    // Mostly poison with a little tone between, 1 s long, so the spectrum window always
    // holds some of each.
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) {
        switch (i % 4) {
        case 0:
            samples[i] = std::numeric_limits<float>::quiet_NaN();
            break;
        case 1:
            samples[i] = std::numeric_limits<float>::infinity();
            break;
        case 2:
            samples[i] = 3e38f;
            break;
        default:
            samples[i] = static_cast<float>(0.5 * std::sin(i * 0.142));
            break;
        }
    }
    const VA_HSTREAM h = open(floatWavWith("poison.wav", samples));
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    waitHeard(h, 0.2);
    std::vector<float> bins(256, -1.0f);
    ASSERT_NE(BASS_ChannelGetData(h, bins.data(), VELLMOOR_AUDIO_DATA_FFT512), kErr);
    for (size_t k = 0; k < bins.size(); ++k) {
        EXPECT_TRUE(std::isfinite(bins[k]) && bins[k] >= 0.0f) << "bin " << k << ": " << bins[k];
    }
    EXPECT_LE(leftOf(BASS_ChannelGetLevel(h)), 32768u);
    BASS_StreamFree(h);
}

} // namespace
} // namespace vellmoor::audio
