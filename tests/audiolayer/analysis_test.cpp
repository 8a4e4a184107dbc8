// The meter arithmetic on known buffers, without any output device.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "fifo.h"
#include "heard.h"
#include "history.h"
#include "spectrum.h"

namespace vellmoor::audio {
namespace {

HistoryRing ringOf(int channels, int capacity, const std::vector<std::vector<float>>& frames)
{
    HistoryRing ring;
    ring.reset(channels, capacity);
    for (const auto& frame : frames) {
        ring.push(frame.data());
    }
    return ring;
}

TEST(HistoryRing, ReadsSilenceOutsideWhatIsKept)
{
    HistoryRing ring;
    ring.reset(1, 100); // rounded up to 128
    ASSERT_EQ(ring.capacity(), 128);
    for (int n = 0; n < 300; ++n) {
        const float value = static_cast<float>(n + 1);
        ring.push(&value);
    }
    EXPECT_EQ(ring.end(), 300);
    EXPECT_EQ(ring.at(299, 0), 300.0f);
    EXPECT_EQ(ring.at(300 - 128, 0), 300.0f - 127.0f) << "oldest kept frame";
    EXPECT_EQ(ring.at(300 - 129, 0), 0.0f) << "overwritten frame";
    EXPECT_EQ(ring.at(300, 0), 0.0f) << "not played yet";
    EXPECT_EQ(ring.at(-1, 0), 0.0f) << "before the start";

    ring.clear();
    EXPECT_EQ(ring.end(), 0);
    EXPECT_EQ(ring.at(299, 0), 0.0f);
}

TEST(Level, PeakCoversExactlyTheWindowPerChannel)
{
    // Frames 0..9; the window is the 4 frames [5, 9).
    std::vector<std::vector<float>> frames(10, {0.1f, -0.05f});
    frames[4] = {0.9f, 0.9f};   // just before the window
    frames[9] = {0.8f, 0.8f};   // just after it
    frames[5] = {-0.5f, 0.0f};  // negative peaks count by magnitude
    frames[8] = {0.0f, -0.25f}; // last frame inside
    const HistoryRing ring = ringOf(2, 16, frames);
    const Peak peak = peakOver(ring, 9, 4);
    EXPECT_FLOAT_EQ(peak.left, 0.5f);
    EXPECT_FLOAT_EQ(peak.right, 0.25f);
    EXPECT_EQ(levelWord(peak), 16384u | (8192u << 16));
}

TEST(Level, MonoCopiesLeftIntoRightAndFullScaleIsTheCeiling)
{
    const HistoryRing mono = ringOf(1, 16, {{0.25f}, {-0.75f}});
    EXPECT_EQ(levelWord(peakOver(mono, 2, 2)), 24576u | (24576u << 16));

    const HistoryRing loud = ringOf(2, 16, {{1.7f, -1.0f}});
    EXPECT_EQ(levelWord(peakOver(loud, 1, 1)), 32768u | (32768u << 16));

    const HistoryRing quiet = ringOf(2, 16, {{0.3f, 0.3f}});
    EXPECT_EQ(levelWord(peakOver(quiet, 50, 10)), 0u) << "a window of unplayed frames is silent";
}

TEST(MonoWindow, AveragesChannelsAndPadsTheStartWithSilence)
{
    const HistoryRing ring = ringOf(2, 16, {{1.0f, 0.0f}, {0.5f, -0.5f}, {0.2f, 0.6f}});
    std::vector<float> out(5, 99.0f);
    monoWindow(ring, 3, out.data(), 5);
    const std::vector<float> expected{0.0f, 0.0f, 0.5f, 0.0f, 0.4f};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i], expected[i]) << "sample " << i;
    }
}

// |DFT| of the Hann-windowed signal, in double precision, divided by the length.
std::vector<double> referenceSpectrum(const std::vector<float>& x)
{
    const int n = kFftSize;
    std::vector<double> out(kFftBins);
    for (int k = 0; k < kFftBins; ++k) {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i) {
            const double w = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / n));
            sum += w * x[i] * std::polar(1.0, -2.0 * std::numbers::pi * k * i / n);
        }
        out[k] = std::abs(sum) / n;
    }
    return out;
}

std::vector<float> sine(double frequency, double rate, double amplitude)
{
    std::vector<float> x(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        x[i] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    return x;
}

struct SpectrumCase
{
    const char* name;
    std::vector<float> signal;
    int peakBin;
    double peakValue; // < 0: not checked
};

TEST(Spectrum, MatchesAReferenceDftAndTheDocumentedScale)
{
    std::vector<float> noise(kFftSize);
    uint32_t state = 7;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }
    const std::vector<SpectrumCase> cases{
        {"1 kHz at 44.1 kHz, full scale", sine(1000.0, 44100.0, 1.0), 12, 0.226},
        {"1 kHz at 44.1 kHz, half scale", sine(1000.0, 44100.0, 0.5), 12, 0.113},
        {"full-scale constant", std::vector<float>(kFftSize, 1.0f), 0, 0.5},
        {"sine exactly on bin 8", sine(8.0, kFftSize, 1.0), 8, 0.25},
        {"noise", noise, -1, -1.0},
    };
    Spectrum spectrum;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out(kFftBins, -1.0f);
        spectrum.compute(c.signal.data(), out.data());
        const std::vector<double> reference = referenceSpectrum(c.signal);
        int peak = 0;
        for (int k = 0; k < kFftBins; ++k) {
            ASSERT_NEAR(out[k], reference[k], 2e-5) << "bin " << k;
            if (out[k] > out[peak]) {
                peak = k;
            }
        }
        if (c.peakBin >= 0) {
            EXPECT_EQ(peak, c.peakBin);
            EXPECT_NEAR(out[peak], c.peakValue, 0.002);
        }
    }
}

TEST(Spectrum, HannLeakageOfAnOnBinSineIsHalfThePeakNextDoor)
{
    Spectrum spectrum;
    std::vector<float> out(kFftBins);
    const auto x = sine(40.0, kFftSize, 1.0);
    spectrum.compute(x.data(), out.data());
    EXPECT_NEAR(out[39], 0.125, 1e-5);
    EXPECT_NEAR(out[41], 0.125, 1e-5);
    EXPECT_NEAR(out[42], 0.0, 1e-5);
}

struct HeardCase
{
    int64_t handed;
    int64_t latency;
    int64_t elapsedNs;
    int64_t expected;
};

TEST(HeardPosition, IsRenderedMinusBufferedPlusElapsedWithinTheBuffer)
{
    const std::vector<HeardCase> cases{
        {4096, 2048, 0, 2048},                // just rendered: the oldest buffered frame
        {4096, 2048, 10'000'000, 2048 + 441}, // 10 ms later at 44.1 kHz
        {4096, 2048, 500'000'000, 4096},      // a late render cannot run ahead of the data
        {4096, 2048, -5'000'000, 2048},       // a clock that went backwards adds nothing
        {1024, 2048, 0, -1024},               // right after start: before the first frame
    };
    for (const auto& c : cases) {
        OutputClock clock;
        clock.handedFrames = c.handed;
        clock.latencyFrames = c.latency;
        clock.lastRenderNs = 1'000'000'000;
        clock.rate = 44100;
        EXPECT_EQ(heardDeviceFrame(clock, clock.lastRenderNs + c.elapsedNs), c.expected)
            << "handed " << c.handed << " elapsed " << c.elapsedNs;
    }
    // A 22.05 kHz file on a 44.1 kHz device moves half a file frame per device frame.
    EXPECT_DOUBLE_EQ(heardStreamFrame(1000.0, 8000, 6000, 0.5), 0.0);
}

TEST(FrameFifo, KeepsOrderAcrossTheWrapAndRefusesOverflow)
{
    FrameFifo fifo;
    fifo.reset(2, 4);
    const float first[] = {1, -1, 2, -2, 3, -3};
    EXPECT_EQ(fifo.write(first, 3), 3);
    float frame[2];
    ASSERT_TRUE(fifo.pop(frame));
    EXPECT_EQ(frame[0], 1.0f);
    const float more[] = {4, -4, 5, -5, 6, -6};
    EXPECT_EQ(fifo.write(more, 3), 2) << "only two frames of room";
    for (float expected : {2.0f, 3.0f, 4.0f, 5.0f}) {
        ASSERT_TRUE(fifo.pop(frame));
        EXPECT_EQ(frame[0], expected);
        EXPECT_EQ(frame[1], -expected);
    }
    EXPECT_FALSE(fifo.pop(frame));
}

} // namespace
} // namespace vellmoor::audio
