// Decode streams, lengths, the heard position and seeking, through the C entry points, playing
// into the silent sink (device 0), which keeps real time exactly.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "vellmoor_audio.h"

namespace vellmoor::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ToneSpec;

constexpr VA_QWORD kQErr = VELLMOOR_AUDIO_QWORD_ERROR;

struct Sounds
{
    std::string monoLong;  // 30 s, 1 kHz at 0.5, 44.1 kHz mono
    int64_t monoLongFrames = 0;
    std::string stereo;    // 2 s, 22.05 kHz stereo
    int64_t stereoFrames = 0;
    std::string ogg;       // 1.5 s stereo Vorbis
    int64_t oggFrames = 0;
    std::string mp3;       // empty when lame is missing
    int64_t mp3SourceFrames = 0;
};

// Built on first use and kept for the rest of the process, so the files are written once however
// many tests ask for them. The frame counts are what writeTone returned, and the tests take their
// expected lengths from these.
const Sounds& sounds()
{
    static const Sounds s = [] {
        Sounds s;
        s.monoLong = testing::scratchPath("pos-mono-long.wav");
        s.monoLongFrames = testing::writeTone(s.monoLong, {.seconds = 30.0, .amplitudes = {0.5}});
        s.stereo = testing::scratchPath("pos-stereo.wav");
        s.stereoFrames = testing::writeTone(
            s.stereo, {.rate = 22050, .seconds = 2.0, .frequency = 733.0, .amplitudes = {0.5, 0.3}});
        s.ogg = testing::scratchPath("pos.ogg");
        s.oggFrames = testing::writeTone(
            s.ogg, {.seconds = 1.5, .amplitudes = {0.5, 0.5}, .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS});
        if (testing::haveLame()) {
            const std::string source = testing::scratchPath("pos-mp3-source.wav");
            s.mp3SourceFrames =
                testing::writeTone(source, {.seconds = 3.0, .frequency = 613.0, .amplitudes = {0.5, 0.5}});
            s.mp3 = testing::scratchPath("pos.mp3");
            // A failed encode leaves the path empty, the same as a missing lame, so a test has one
            // condition to check before using the mp3.
            if (!testing::encodeMp3(source, s.mp3)) {
                s.mp3.clear();
            }
        }
        return s;
    }();
    return s;
}

class Position : public ::testing::Test
{
protected:
    // Device 0 at 44100 Hz is opened afresh for each test. A fatal failure here keeps the test
    // body from running on an unopened library.
    void SetUp() override { ASSERT_NE(BASS_Init(0, 44100, 0, nullptr, nullptr), 0); }
    void TearDown() override { EXPECT_NE(BASS_Free(), 0); }

    // Returns 0 when the file cannot be opened, so callers check the handle before reading.
    static VA_HSTREAM decodeStream(const std::string& path)
    {
        return BASS_StreamCreateFile(0, path.c_str(), 0, 0, VELLMOOR_AUDIO_STREAM_DECODE);
    }

    // Everything left in a decode stream, read in pieces of `chunkFrames`.
    static std::vector<float> readAll(VA_HSTREAM h, int channels, int chunkFrames)
    {
        std::vector<float> all;
        std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
        for (;;) {
            // Byte count and float flag travel in one argument, so the count must stay clear of
            // the flag bits. The result is in bytes too: a mono read of 65536 frames asks for
            // 262144.
            const VA_DWORD got =
                BASS_ChannelGetData(h, chunk.data(),
                                    static_cast<VA_DWORD>(chunk.size() * sizeof(float)) |
                                        VELLMOOR_AUDIO_DATA_FLOAT);
            // Zero is the normal end. The error value also ends the loop, so a failing stream
            // cannot spin forever, but it is recorded as a failure. EXPECT is needed here because
            // ASSERT does not compile in a function that returns a value.
            if (got == 0 || got == VELLMOOR_AUDIO_ERROR) {
                EXPECT_NE(got, VELLMOOR_AUDIO_ERROR);
                return all;
            }
            EXPECT_EQ(got % (sizeof(float) * channels), 0u) << "whole frames only";
            // Appends what was filled and no more, since the last read is usually short. With
            // 44100 stereo frames in pieces of 1000, the last read gives 100 frames: 800 bytes, or
            // 200 floats.
            all.insert(all.end(), chunk.begin(), chunk.begin() + got / sizeof(float));
        }
    }

    static double seconds(VA_HSTREAM h) { return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, 0)); }
};

// Waits until the heard position of `h` has passed `secondsIn`. The limit is only where a
// stream that does not play gives up; a busy machine may take long, and that is no fault.
bool playsPast(VA_HSTREAM h, double secondsIn)
{
    // The deadline is on the steady clock, so a change of the system time can neither shorten nor
    // stretch the wait.
    const auto giveUp = Clock::now() + 20s;
    while (Clock::now() < giveUp) {
        if (BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, 0)) > secondsIn) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST_F(Position, DecodeStreamsHandOutEveryFrameOnceAndNeverPlay)
{
    struct Case
    {
        const char* name;
        std::string path;
        int64_t frames;
        VA_DWORD rate;
        VA_DWORD chans;
        int chunk;
    };
    // The read sizes differ on purpose of coverage: 1000 frames does not divide the stereo file's
    // length evenly, so its final read is a partial one.
    const std::vector<Case> cases{
        {"wav mono, large reads", sounds().monoLong, sounds().monoLongFrames, 44100, 1, 65536},
        {"wav stereo 22.05 kHz, odd reads", sounds().stereo, sounds().stereoFrames, 22050, 2, 1000},
        {"ogg", sounds().ogg, sounds().oggFrames, 44100, 2, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VA_HSTREAM h = decodeStream(c.path);
        ASSERT_NE(h, 0u);
        VA_CHANNELINFO info{};
        ASSERT_NE(BASS_ChannelGetInfo(h, &info), 0);
        EXPECT_EQ(info.freq, c.rate);
        EXPECT_EQ(info.chans, c.chans);
        // Compared for equality, so the decode flag must come back with no other flag beside it.
        EXPECT_EQ(info.flags, VELLMOOR_AUDIO_STREAM_DECODE);
        EXPECT_EQ(BASS_ChannelPlay(h, 1), 0) << "a decode stream has no output";
        const std::vector<float> all = readAll(h, static_cast<int>(c.chans), c.chunk);
        EXPECT_EQ(static_cast<int64_t>(all.size()), c.frames * c.chans);
        // Lengths and positions count 16-bit samples even though readAll fetched floats. For 44100
        // stereo frames that is 176400 bytes here, while the float reads delivered 352800.
        const VA_QWORD bytes = static_cast<VA_QWORD>(c.frames) * c.chans * 2;
        EXPECT_EQ(BASS_ChannelGetLength(h, VELLMOOR_AUDIO_POS_BYTE), bytes);
        EXPECT_EQ(BASS_ChannelGetPosition(h, VELLMOOR_AUDIO_POS_BYTE), bytes) << "at the end";
        EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, bytes), static_cast<double>(c.frames) / c.rate);
        // The samples are the file's: the tone's peak, not a scaled or shifted copy.
        const float peak = std::abs(*std::max_element(all.begin(), all.end(), [](float a, float b) {
            return std::abs(a) < std::abs(b);
        }));
        // Taken over all channels, so the louder one decides: the stereo file's 0.3 channel does
        // not matter. The tolerance leaves room for Vorbis, which does not give back the exact
        // samples.
        EXPECT_NEAR(peak, 0.5f, 0.03f);
        EXPECT_NE(BASS_StreamFree(h), 0);
    }
}

TEST_F(Position, DecodeStreamReadsSixteenBitWithoutTheFloatFlag)
{
    const VA_HSTREAM h = decodeStream(sounds().stereo);
    ASSERT_NE(h, 0u);
    // 2000 samples of 2 bytes make the 4000 bytes expected below. Without the float flag, the
    // bytes read and the bytes the position moves are the same number.
    std::vector<int16_t> pcm(2 * 1000);
    EXPECT_EQ(BASS_ChannelGetData(h, pcm.data(), static_cast<VA_DWORD>(pcm.size() * 2)), 4000u);
    EXPECT_EQ(BASS_ChannelGetPosition(h, 0), 4000u) << "1000 frames of 2 × 16 bits";
    // The largest value of both channels together is the left one's, because left is at 0.5 and
    // right at 0.3. At 733 Hz, 1000 frames hold about 33 periods, so a sample falls close to the
    // crest of 16383.
    const int16_t peakLeft = *std::max_element(pcm.begin(), pcm.end());
    EXPECT_NEAR(peakLeft, 0.5 * 32767, 200);
    EXPECT_EQ(BASS_ChannelGetData(h, pcm.data(), VELLMOOR_AUDIO_DATA_FFT512),
              VELLMOOR_AUDIO_ERROR) << "no spectrum from a decode stream";
    BASS_StreamFree(h);
}

TEST_F(Position, SeekingIsExactToTheFrame)
{
    struct Case
    {
        const char* name;
        std::string path;
        int channels;
        std::vector<int64_t> targets;
    };
    // The targets jump forwards and backwards on one handle, so decoder state left over from an
    // earlier seek would show up. 321930 is 7.3 s at 44.1 kHz, and the small targets sit right at
    // the start.
    std::vector<Case> cases{
        {"wav", sounds().monoLong, 1, {321930, 1, 44100 * 29 + 17, 5}},
        {"ogg", sounds().ogg, 2, {44100, 12345, 3}},
    };
    if (!sounds().mp3.empty()) {
        cases.push_back({"mp3", sounds().mp3, 2, {66150, 4321, 100000, 7}});
    } else {
        // Not fatal: the wav and ogg cases still run, but the test as a whole is reported as
        // failed.
        ADD_FAILURE() << "lame is not installed; the mp3 case did not run";
    }
    constexpr int kCompare = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VA_HSTREAM whole = decodeStream(c.path);
        ASSERT_NE(whole, 0u);
        // The reference comes from a separate stream read straight through without seeking, so
        // both sides of the comparison pass through the same decoder.
        const std::vector<float> reference = readAll(whole, c.channels, 8192);
        BASS_StreamFree(whole);
        const VA_HSTREAM h = decodeStream(c.path);
        ASSERT_NE(h, 0u);
        for (const int64_t target : c.targets) {
            SCOPED_TRACE(target);
            // Two bytes per sample, whatever format is read later. In the mono file, frame 321930
            // is byte 643860; the seek asks for 643861 and must land on 643860.
            const VA_QWORD bytes = static_cast<VA_QWORD>(target) * c.channels * 2;
            // A byte position inside a frame counts as the frame's start.
            ASSERT_NE(BASS_ChannelSetPosition(h, bytes + 1, VELLMOOR_AUDIO_POS_BYTE), 0);
            EXPECT_EQ(BASS_ChannelGetPosition(h, 0), bytes);
            std::vector<float> got(static_cast<size_t>(kCompare * c.channels));
            // A short read would leave zeros at the end of the buffer, so the full 300 frames are
            // required before anything is compared. Targets must therefore lie at least 300 frames
            // before the end.
            ASSERT_EQ(BASS_ChannelGetData(h, got.data(),
                                          static_cast<VA_DWORD>(got.size() * sizeof(float)) |
                                              VELLMOOR_AUDIO_DATA_FLOAT),
                      got.size() * sizeof(float));
            const auto from = reference.begin() + target * c.channels;
            // std::equal takes no end for the reference, so this bound has to hold before it runs.
            ASSERT_LE(target * c.channels + static_cast<int64_t>(got.size()),
                      static_cast<int64_t>(reference.size()));
            // Exact equality without a tolerance, also for ogg and mp3: being one frame off, or
            // decoding differently after a seek, fails.
            EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << "not the frames at the target";
        }
        const VA_QWORD length = BASS_ChannelGetLength(h, 0);
        // 64 bytes per channel is 32 frames beyond the end, whatever the channel count.
        EXPECT_EQ(BASS_ChannelSetPosition(h, length + 64 * c.channels, 0), 0) << "past the end";
        BASS_StreamFree(h);
    }
}

TEST_F(Position, CallsOnWhatIsNoStreamFail)
{
    VA_CHANNELINFO info{};
    // 12345 stands for a handle that no create call returned. Each call reports failure in its own
    // return type: 0, the QWORD error value, or a negative number of seconds.
    EXPECT_EQ(BASS_ChannelGetInfo(12345, &info), 0);
    EXPECT_EQ(BASS_ChannelGetLength(12345, 0), kQErr);
    EXPECT_EQ(BASS_ChannelGetPosition(12345, 0), kQErr);
    EXPECT_EQ(BASS_ChannelSetPosition(12345, 0, 0), 0);
    EXPECT_LT(BASS_ChannelBytes2Seconds(12345, 0), 0.0);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(12345, 1.0), kQErr);
    const VA_HSTREAM h = BASS_StreamCreateFile(0, sounds().stereo.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(h, 7), kQErr) << "an unknown mode";
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, -1.0), kQErr);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 1.0), 22050u * 4u);
    // Half a frame rounds up to one whole frame, which is 4 bytes in 16-bit stereo. Truncating
    // would give 0.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.5 / 22050), 4u) << "to the nearest frame";
    BASS_StreamFree(h);
}

// Seek to 7.3 s, play: the heard position starts there, moves on, never runs backwards and is
// never ahead of the wall clock since the start. How closely it keeps real time on a quiet
// machine is the audio benchmark's figure: a busy machine may delay the sink, never hurry it.
TEST_F(Position, HeardPositionAfterASeekFollowsRealTime)
{
    const VA_HSTREAM h = BASS_StreamCreateFile(0, sounds().monoLong.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(h, 0), static_cast<VA_QWORD>(sounds().monoLongFrames) * 2);
    // 7.3 s is 321930 frames, or byte 643860 in this mono file.
    const VA_QWORD target = BASS_ChannelSeconds2Bytes(h, 7.3);
    ASSERT_NE(BASS_ChannelSetPosition(h, target, 0), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(h, 0), target) << "stopped: the seek's target";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(BASS_ChannelGetPosition(h, 0), target) << "a stopped stream does not move";

    // The second argument is 0 so that playback begins at the seek's target and not at the start
    // of the file.
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0);
    // Read after the play call returns, so the 3 ms allowance below also has to cover what the
    // sink played before this line.
    const auto start = Clock::now();
    auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
    double last = 0.0;
    int backwards = 0;
    int ahead = 0;
    // Until the position has moved 0.3 s on; 20 s is only where a sink that never plays gives up.
    while (last < 7.6 && Clock::now() - start < 20s) {
        // The position is read before the clock. If the thread is held up between the two, the
        // wall time grows and the check gets looser; the other order could report a false lead.
        const double pos = seconds(h);
        const double wall = since(Clock::now());
        if (pos < last) {
            ++backwards;
        }
        // At 0.100 s after the start, for example, anything up to 7.403 s is accepted. Lagging
        // behind is not counted.
        if (pos > 7.3 + wall + 0.003) {
            ++ahead;
        }
        // The small margin absorbs rounding when bytes are turned into seconds.
        EXPECT_GE(pos, 7.3 - 1e-9) << "never before the seek's target";
        last = pos;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(ahead, 0) << "heard before it could have been played";
    EXPECT_GE(last, 7.6) << "the position never moved on";
    BASS_StreamFree(h);
}

TEST_F(Position, SeekWhilePlayingGoesOnFromThereAndStopHoldsIt)
{
    const VA_HSTREAM h = BASS_StreamCreateFile(0, sounds().monoLong.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelPlay(h, 1), 0);
    EXPECT_TRUE(playsPast(h, 0.1));
    // One seek forwards and one backwards, both well inside the 30 s file, so playback cannot run
    // out during the checks.
    for (const double target : {20.0, 3.0}) {
        SCOPED_TRACE(target);
        const VA_QWORD bytes = BASS_ChannelSeconds2Bytes(h, target);
        // Taken before the seek, so the time the call itself needs counts towards the limit and
        // cannot make the position look early.
        const auto seekAt = Clock::now();
        ASSERT_NE(BASS_ChannelSetPosition(h, bytes, 0), 0);
        // The target, until the first period from there is heard.
        const double right = seconds(h);
        const double since = std::chrono::duration<double>(Clock::now() - seekAt).count();
        EXPECT_GE(right, target);
        EXPECT_LE(right, target + since + 0.003);
        EXPECT_TRUE(playsPast(h, target + 0.2)) << "goes on from the target";
        const double pos = seconds(h);
        const double after = std::chrono::duration<double>(Clock::now() - seekAt).count();
        EXPECT_LE(pos, target + after + 0.003) << "never ahead of the time since the seek";
        // The level call returns the error value once a stream is no longer playing, so any other
        // result shows that it still is.
        EXPECT_NE(BASS_ChannelGetLevel(h), VELLMOOR_AUDIO_ERROR) << "sounding after the seek";
    }
    ASSERT_NE(BASS_ChannelStop(h), 0);
    const double stopped = seconds(h);
    std::this_thread::sleep_for(100ms);
    EXPECT_DOUBLE_EQ(seconds(h), stopped);
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0) << "resumes";
    std::this_thread::sleep_for(50ms);
    // Equality is accepted: after 50 ms a busy machine may not have played anything yet, but the
    // position must not have fallen back.
    EXPECT_GE(seconds(h), stopped);
    BASS_StreamFree(h);
}

TEST_F(Position, SeekNearTheEndPlaysToTheEndAndPlayAgainStartsOver)
{
    const VA_HSTREAM h = BASS_StreamCreateFile(0, sounds().stereo.c_str(), 0, 0, 0); // 2 s
    ASSERT_NE(h, 0u);
    // Leaves 0.2 s to play, so the 3 s limit below is reached by a stream that fails to end and
    // not by normal playback.
    ASSERT_NE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 1.8), 0), 0);
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0);
    const auto giveUp = Clock::now() + 3s;
    while (BASS_ChannelGetLevel(h) != VELLMOOR_AUDIO_ERROR && Clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
    }
    // The loop also stops at the time limit; this tells the two outcomes apart.
    EXPECT_EQ(BASS_ChannelGetLevel(h), VELLMOOR_AUDIO_ERROR) << "did not end";
    EXPECT_NEAR(seconds(h), 2.0, 0.001) << "holds at the end";
    const auto replay = Clock::now();
    ASSERT_NE(BASS_ChannelPlay(h, 0), 0);
    std::this_thread::sleep_for(100ms);
    const double pos = seconds(h);
    const double since = std::chrono::duration<double>(Clock::now() - replay).count();
    // Had the position stayed at the end, it would read about 2.0 s here against a limit of little
    // more than 0.1 s.
    EXPECT_LE(pos, since + 0.003) << "a stream that ran out plays from the start";
    BASS_StreamFree(h);
}

} // namespace
} // namespace vellmoor::audio
