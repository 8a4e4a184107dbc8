// Beat detection of our own, widget-free: onset strength from the spectrum's positive flux (the
// whole spectrum and its body below 2 kHz, where kicks and snares live and hi-hats do not), an
// adaptive threshold for the onsets, the tempo from the autocorrelation of the onset strength
// with the octave settled by where the body's hits fall, local tempos for a song that changes
// tempo, and beats tracked on that tempo's grid, then laid on a straight local grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellmoor::beats {

struct BeatResult
{
    // False for a sound without a steady beat (noise, a held tone, silence, too short): then
    // bpm is 0 and beatsMs is empty rather than an invented tempo.
    bool confident = false;
    double bpm = 0.0;
    std::vector<double> beatsMs;  // from the start of the sound, ascending
    std::vector<double> onsetsMs; // every onset the threshold let through, ascending
    // Where the tempo changes (empty for one steady tempo): from atMs on the song runs at bpm.
    // bpm above is the tempo at the start.
    struct TempoChange
    {
        double atMs = 0.0;
        double bpm = 0.0;
    };
    std::vector<TempoChange> tempoChanges;
};

// Every number of the analysis, named once.
struct BeatParams
{
    double hopSeconds = 0.010;    // onset curve resolution
    double windowSeconds = 0.046; // spectrum window (rounded to a power of two in samples)
    double minBpm = 55.0;
    double maxBpm = 210.0;
    double preferredBpm = 120.0;  // centre of the tempo prior (log-normal, one octave wide)
    double thresholdSeconds = 0.5; // half-width of the adaptive threshold's window
    double thresholdK = 1.5;       // deviations above the local mean
    double minOnsetGap = 0.05;     // seconds between two onsets at least
    double minCorrelation = 0.25;  // the tempo's share of the curve's own energy
    double minOnBeatShare = 0.5;   // share of beats that must fall on an onset
};

// The analysis needs no more than this rate; analyseSound keeps only a decimated copy.
inline constexpr int kAnalysisRateAtLeast = 11025;

// Low-passes and keeps every factor-th sample, from chunks of any size (the same samples
// whatever the chunks).
class Decimator
{
public:
    explicit Decimator(int factor);
    void push(const float* samples, size_t count, std::vector<float>& out);

private:
    int factor_;
    long long at_ = 0;
    std::vector<double> first_ = std::vector<double>(static_cast<size_t>(factor_), 0.0);
    std::vector<double> second_ = std::vector<double>(static_cast<size_t>(factor_), 0.0);
    double sum1_ = 0.0;
    double sum2_ = 0.0;
};

// A decimated sound as analyseSound keeps it while a song is read: 16-bit samples (full scale
// 1.0, clipped there) in blocks of a fixed size, half the memory of floats and never one piece
// of memory as long as the song.
class DecimatedSamples
{
public:
    void append(const float* x, size_t count);
    size_t size() const { return size_; }
    float operator[](size_t i) const
    {
        return static_cast<float>(blocks_[i >> kShift][i & kMask]) / kScale;
    }

private:
    static constexpr int kShift = 18;
    static constexpr size_t kMask = (size_t{1} << kShift) - 1;
    static constexpr float kScale = 32767.0f;
    std::vector<std::unique_ptr<int16_t[]>> blocks_;
    size_t size_ = 0;
};

// mono: samples at sampleRate (any rate from 8 kHz up), full scale 1.0.
BeatResult detectBeats(const float* mono, size_t count, int sampleRate,
                       const BeatParams& params = {});

// The same on a sound already decimated by a Decimator of `factor` from sampleRate
// (factor = max(1, sampleRate / kAnalysisRateAtLeast)), as analyseSound keeps it.
BeatResult detectBeatsDecimated(const float* decimated, size_t count, int sampleRate, int factor,
                                const BeatParams& params = {});
BeatResult detectBeatsDecimated(const DecimatedSamples& decimated, int sampleRate, int factor,
                                const BeatParams& params = {});

} // namespace vellmoor::beats
