// Beat detection of our own, widget-free: onset strength from the spectrum's positive flux, an
// adaptive threshold for the onsets, the tempo from the autocorrelation of the onset curve, and
// beats tracked on that tempo's grid near the onsets.
#pragma once

#include <cstddef>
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
};

// Every number of the analysis, named once.
struct BeatParams
{
    double hopSeconds = 0.010;    // onset curve resolution
    double windowSeconds = 0.046; // spectrum window (rounded to a power of two in samples)
    double minBpm = 60.0;
    double maxBpm = 200.0;
    double preferredBpm = 120.0;  // centre of the tempo prior (log-normal, one octave wide)
    double thresholdSeconds = 0.5; // half-width of the adaptive threshold's window
    double thresholdK = 1.5;       // deviations above the local mean
    double minOnsetGap = 0.05;     // seconds between two onsets at least
    double minCorrelation = 0.25;  // the tempo's share of the curve's own energy
    double minOnBeatShare = 0.5;   // share of beats that must fall on an onset
};

// mono: samples at sampleRate (any rate from 8 kHz up), full scale 1.0.
BeatResult detectBeats(const float* mono, size_t count, int sampleRate,
                       const BeatParams& params = {});

} // namespace vellmoor::beats
