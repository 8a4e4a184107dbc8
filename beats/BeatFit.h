// Frame durations from beats, for "Fit durations to beats" and "Frame per beat". Times are
// milliseconds from the animation's start; the first frame starts at 0 and each frame starts
// where the one before it ends.
#pragma once

#include <cstddef>
#include <vector>

namespace vellmoor::beats {

inline constexpr int kMinDurationMs = 1;
inline constexpr int kMaxDurationMs = 65535;

// The durations of all frames after fitting: each selected frame (indices into durationsMs,
// in any order) lasts until the first beat after its own start, so the frame after it starts
// on that beat; selected frames are taken from first to last, each seeing the starts the
// earlier ones produced. A selected frame with no beat after its start keeps its duration.
// Beats are rounded to whole milliseconds, so starts do not drift from them however many
// frames follow. Every duration stays within 1..65535.
std::vector<int> fitDurationsToBeats(const std::vector<int>& durationsMs,
                                     const std::vector<size_t>& selected,
                                     const std::vector<double>& beatsMs);

// What one frame of "Frame per beat" and its kin spans.
enum class BeatDivision
{
    Beat,
    HalfBeat, // a frame on every beat and one halfway to the next
    Bar,      // a frame on every fourth beat, counted from the first
};

// One frame per beat (or division): an intro frame from 0 to the first beat when that is not at
// 0, then frame k starting on beat k, the last lasting one division of the last gap between
// beats. Starts are beats rounded to whole milliseconds, so they do not drift however many
// frames. Empty for no beats; a lone beat at 0 gives one frame of 1 ms.
std::vector<int> framesOnBeats(const std::vector<double>& beatsMs, BeatDivision division);

inline std::vector<int> framePerBeatDurations(const std::vector<double>& beatsMs)
{
    return framesOnBeats(beatsMs, BeatDivision::Beat);
}

} // namespace vellmoor::beats
