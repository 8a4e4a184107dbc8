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

// One frame per beat: frame k starts on beat k (the first frame at 0, covering any time
// before the second beat), and the last lasts as long as the beat before it. Empty for
// no beats; a single beat gives one frame lasting to it (at least 1 ms).
std::vector<int> framePerBeatDurations(const std::vector<double>& beatsMs);

} // namespace vellmoor::beats
