// The live analysis on made-up sound: bands, gain, delay, onsets and beats, in the block
// sizes and formats the recording hands out.
#include "LiveAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace effects {
namespace {

// Interleaved samples: the same sine on every channel.
std::vector<float> sine(int rate, int channels, double frequency, double amplitude, int frames,
                        std::int64_t start = 0)
{
    std::vector<float> out(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(
                amplitude * std::sin(2 * std::numbers::pi * frequency * (start + i) / rate));
    return out;
}

// Feeds `blocks` blocks of the sine and returns the last frame that came out.
AnalysisFrame feedSine(LiveAnalyser& analyser, double frequency, double amplitude, int blocks,
                       int blockFrames = 512)
{
    const auto& s = analyser.settings();
    AnalysisFrame last;
    static std::int64_t position = 0;
    for (int b = 0; b < blocks; ++b) {
        const auto samples = sine(s.rate, s.channels, frequency, amplitude, blockFrames, position);
        position += blockFrames;
        for (const auto& f : analyser.feed(samples.data(), blockFrames))
            last = f;
    }
    return last;
}

struct BandCase
{
    int rate;
    int channels;
    int bin;
};

class Bands : public ::testing::TestWithParam<BandCase>
{
};

TEST_P(Bands, AFullScaleSineFillsItsBandOnly)
{
    const auto c = GetParam();
    LiveAnalyser analyser({c.rate, c.channels, false, 0.0});
    const double frequency = c.bin * static_cast<double>(c.rate) / LiveFftSize;
    const AnalysisFrame f = feedSine(analyser, frequency, 1.0, 4);
    const int band = liveBandOfBin(c.bin);
    ASSERT_GE(band, 0);
    EXPECT_NEAR(f.bands[band], 1.0f, 0.02f);
    EXPECT_NEAR(f.level, 1.0f, 0.01f);
    for (int b = 0; b < LiveBands; ++b) {
        if (std::abs(b - band) > 1) {
            EXPECT_LT(f.bands[b], 0.05f) << "band " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Bands,
                         ::testing::Values(BandCase{44100, 2, 1}, BandCase{44100, 2, 4},
                                           BandCase{44100, 2, 16}, BandCase{48000, 1, 8},
                                           BandCase{48000, 1, 50}, BandCase{22050, 1, 100}));

TEST(LiveAnalysis, SixteenBitBlocksReadLikeFloatOnes)
{
    LiveAnalyser a({44100, 2, false, 0.0});
    LiveAnalyser b({44100, 2, false, 0.0});
    const auto samples = sine(44100, 2, 1000, 0.5, 512);
    std::vector<std::int16_t> words(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        words[i] = static_cast<std::int16_t>(std::lround(samples[i] * 32768.0f));
    const auto fa = a.feed(samples.data(), 512).at(0);
    const auto fb = b.feed(words.data(), 512).at(0);
    EXPECT_NEAR(fa.level, fb.level, 1e-4);
    for (int k = 0; k < LiveBands; ++k)
        EXPECT_NEAR(fa.bands[k], fb.bands[k], 1e-3);
}

TEST(LiveAnalysis, AutoGainFillsQuietAndLoudAlikeOverTheLastSeconds)
{
    for (double amplitude : {0.02, 0.1, 0.8}) {
        LiveAnalyser analyser({44100, 2, true, 0.0});
        const AnalysisFrame f = feedSine(analyser, 1000, amplitude, 100);
        EXPECT_NEAR(f.level, 1.0f, 0.02f) << amplitude;
        EXPECT_NEAR(f.gain, 1.0 / amplitude, 0.05 / amplitude) << amplitude;
    }
    // A loud passage holds the gain down while it is within the window, then lets go.
    LiveAnalyser analyser({44100, 2, true, 0.0});
    feedSine(analyser, 1000, 0.8, 100);                                  // 1.2 s loud
    EXPECT_NEAR(feedSine(analyser, 1000, 0.1, 20).level, 0.125f, 0.01f); // 0.1 / 0.8
    EXPECT_NEAR(feedSine(analyser, 1000, 0.1, 360).level, 1.0f, 0.02f);  // 4 s later
    // Hiss far below any music is not lifted into a full picture.
    LiveAnalyser hiss({44100, 2, true, 0.0});
    EXPECT_LT(feedSine(hiss, 1000, 0.0001, 100).level, 0.15f);
}

TEST(LiveAnalysis, FixedGainInDecibels)
{
    const struct
    {
        double db;
        float level;
    } cases[] = {{0, 0.1f}, {6.0206, 0.2f}, {-20, 0.01f}, {20, 1.0f}, {99, 1.0f}};
    for (const auto& c : cases) {
        LiveAnalyser analyser({44100, 1, false, c.db});
        EXPECT_NEAR(feedSine(analyser, 1000, 0.1, 3).level, c.level, 0.002f) << c.db;
    }
    LiveAnalyser clamped({44100, 1, false, 99});
    EXPECT_EQ(clamped.settings().gainDb, AnalysisSettings::MaxGainDb);
}

TEST(LiveAnalysis, TheDelayHoldsEachFrameBackByWholeBlocks)
{
    const int rate = 48000;
    const int block = 480; // 10 ms
    // To the nearest block, half a block going to the shorter; at most 2000 ms.
    const struct
    {
        int delay;
        int heldBlocks;
    } cases[] = {{0, 0}, {5, 0}, {10, 1}, {14, 1}, {16, 2}, {250, 25}, {2000, 200}, {5000, 200}};
    for (const auto [delay, heldBlocks] : cases) {
        LiveAnalyser analyser({rate, 1, false, 0.0, 4, delay});
        const std::vector<float> silence(block, 0.0f);
        for (int i = 0; i < 400; ++i) {
            const auto out = analyser.feed(silence.data(), block);
            if (i < heldBlocks) {
                EXPECT_TRUE(out.empty()) << delay << " ms, block " << i;
            } else {
                ASSERT_EQ(out.size(), 1u) << delay << " ms, block " << i;
                EXPECT_EQ(out[0].index, i - heldBlocks) << delay << " ms";
            }
            EXPECT_LE(analyser.pending(), 201u);
        }
        // Shortening the delay lets the waiting frames out at once, in order, none lost.
        analyser.setDelayMs(0);
        const auto out = analyser.feed(silence.data(), block);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(heldBlocks + 1));
        EXPECT_EQ(out.back().index, 400);
        EXPECT_EQ(out.front().index, 400 - heldBlocks);
    }
}

// A kick drum: a short 60 Hz burst every beat, with a quiet hum in between.
TEST(LiveAnalysis, KicksMakeBeatsAndTheTempo)
{
    const int rate = 44100;
    // 441 frames (10 ms) put every kick at a block's start; the recording's 512 put them
    // anywhere in a block, so a kick's first rise and its bass can fall in two blocks.
    const struct
    {
        double bpm;
        int block;
        bool decaying; // a kick that dies away, without the hum under it
    } cases[] = {{90, 441, false},  {120, 441, false}, {150, 441, false},
                 {120, 512, false}, {120, 512, true},  {133, 512, true}};
    for (const auto& [bpm, block, decaying] : cases) {
        SCOPED_TRACE(testing::Message() << bpm << " BPM in blocks of " << block
                                        << (decaying ? ", decaying kicks" : ""));
        LiveAnalyser analyser({rate, 1, true, 0.0});
        const int beatFrames = static_cast<int>(std::lround(60.0 * rate / bpm));
        int beats = 0;
        double tempo = 0;
        int steadyBeats = 0;
        for (int b = 0; b < 1000; ++b) { // 10 s
            std::vector<float> samples(block);
            for (int i = 0; i < block; ++i) {
                const std::int64_t n = static_cast<std::int64_t>(b) * block + i;
                const std::int64_t inBeat = n % beatFrames;
                const double hum =
                    decaying ? 0.0 : 0.02 * std::sin(2 * std::numbers::pi * 440 * n / rate);
                const double t = static_cast<double>(inBeat) / rate;
                const double kick = inBeat < rate / 20
                                        ? 0.9 * (decaying ? std::exp(-t * 40) : 1.0) *
                                              std::sin(2 * std::numbers::pi * 60 * t)
                                        : 0.0;
                samples[static_cast<std::size_t>(i)] = static_cast<float>(hum + kick);
            }
            for (const auto& f : analyser.feed(samples.data(), block)) {
                beats += f.beat;
                tempo = f.tempoBpm;
            }
        }
        const int kicks = (1000 * block + beatFrames - 1) / beatFrames;
        EXPECT_NEAR(beats, kicks, 1) << bpm;
        EXPECT_NEAR(tempo, bpm, 3.0) << bpm;
        // A steady tone has no beats at all.
        LiveAnalyser steady({rate, 1, true, 0.0});
        for (int b = 0; b < 300; ++b)
            for (const auto& f :
                 steady.feed(sine(rate, 1, 60, 0.9, block, b * block).data(), block))
                steadyBeats += f.beat && b > 2;
        EXPECT_EQ(steadyBeats, 0);
    }
}

TEST(LiveAnalysis, ABadSampleFromTheDeviceDoesNotPoisonWhatFollows)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), -1e30f}) {
        LiveAnalyser analyser({44100, 2, false, 0.0});
        auto block = sine(44100, 2, 16 * 44100.0 / LiveFftSize, 0.5, 512);
        block[100] = bad;
        for (const auto& f : analyser.feed(block.data(), 512)) {
            EXPECT_TRUE(std::isfinite(f.level) && f.rawLevel <= 1.0f) << bad;
            for (float m : f.magnitudes)
                EXPECT_TRUE(std::isfinite(m)) << bad;
        }
        // The tone goes on: its band reads as before once the bad sample left the window.
        const AnalysisFrame after = feedSine(analyser, 16 * 44100.0 / LiveFftSize, 1.0, 4);
        EXPECT_NEAR(after.bands[liveBandOfBin(16)], 1.0f, 0.02f) << bad;
        EXPECT_TRUE(std::isfinite(after.level)) << bad;
    }
}

} // namespace
} // namespace effects
