// Corrections of a beat grid by hand, widget-free: each takes the beats (ms from the song's
// start, ascending) and gives the corrected ones, so the window can keep both for undo.
#pragma once

#include <vector>

namespace vellmoor::beats {

// Every other beat, from the first: a grid read at double tempo.
std::vector<double> halveTempo(const std::vector<double>& beatsMs);

// A beat halfway between every two: a grid read at half tempo.
std::vector<double> doubleTempo(const std::vector<double>& beatsMs);

// Every beat moved by deltaMs (negative: earlier); beats that would fall before 0 are dropped.
std::vector<double> nudgeBeats(const std::vector<double>& beatsMs, double deltaMs);

// The grid moved so its beat nearest atMs falls on it.
std::vector<double> setDownbeat(const std::vector<double>& beatsMs, double atMs);

// An even grid over the same beats: the straight line through them (for a song with one
// steady tempo), so every gap is the same.
std::vector<double> straightenBeats(const std::vector<double>& beatsMs);

// A grid from taps along with the song: the tempo and the phase of the straight line through
// at least four taps, filling the song from 0 to endMs. Empty for fewer taps, or taps that are
// not ascending.
std::vector<double> gridFromTaps(const std::vector<double>& tapsMs, double endMs);

// The tempo of a grid: 60000 over its median gap; 0 for fewer than two beats.
double tempoOf(const std::vector<double>& beatsMs);

// Taps along with a playing song, gathered into runs: a tap more than MaxGapMs after the
// last one, or before it (the song started over), begins a new run.
class TapRun
{
public:
    static constexpr double MaxGapMs = 2000.0;

    // True when this tap began a new run.
    bool tap(double songMs);
    // The taps of the current run, in song time.
    const std::vector<double>& taps() const { return taps_; }
    // Counts up from 1 with each run begun.
    int run() const { return run_; }

private:
    std::vector<double> taps_;
    int run_ = 0;
};

} // namespace vellmoor::beats
