#pragma once

// The beats the Live sound window acts on: the analysis's own, or the ones a tapped tempo
// lays down until the analysis is sure of a tempo again; and the moves to the next effect on
// a downbeat every few bars. Plain C++ on the sound's clock (milliseconds of sound analysed),
// so the tests drive it with made-up frames and taps.

#include "LiveAnalysis.h"

#include <vector>

namespace effects {

class LiveTempo
{
public:
    // Taps further apart than this start a new count.
    static constexpr double TapPauseMs = 2000;
    static constexpr int MostTaps = 8;
    // The analysis takes the beats back after this many of its own beats since the last tap
    // whose tempos agree within ConfidentSpread of each other.
    static constexpr int ConfidentBeats = 8;
    static constexpr double ConfidentSpread = 0.04;

    // A tap at `ms` on the sound's clock. Two taps or more set the tempo; every tap sets the
    // beat's phase.
    void tap(double ms);
    // One analysis frame, in order: whether a beat falls in its block, on the tempo in force.
    bool feed(const AnalysisFrame& frame);

    // The tempo in force; 0 while unknown.
    double bpm() const { return tapped() ? m_tapBpm : m_analysisBpm; }
    bool tapped() const { return m_tapBpm > 0; }

private:
    std::vector<double> m_taps;
    double m_tapBpm = 0;
    double m_analysisBpm = 0;
    // Tempos of the analysis's beats since the last tap.
    std::vector<double> m_sinceTap;
};

// Moves to the next effect on every `bars`-th downbeat, a bar being four beats. The first
// beat after switching on (or after a change of `bars`) is the first downbeat.
class BeatSwitch
{
public:
    static constexpr int BeatsPerBar = 4;
    static constexpr int MostBars = 64;

    void setOn(bool on);
    bool on() const { return m_on; }
    // Clamped to 1..MostBars.
    void setBars(int bars);
    int bars() const { return m_bars; }
    // One frame's beat flag: true when this beat is the downbeat to move on at.
    bool beat(bool isBeat);
    // The entry after `current` in a list of `count`, round to the first.
    static int nextIndex(int current, int count);

private:
    bool m_on = false;
    int m_bars = 4;
    long long m_beats = 0; // beats since the count started
};

} // namespace effects
