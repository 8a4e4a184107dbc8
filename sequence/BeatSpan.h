#pragma once

#include <cstdint>
#include <vector>

// Frame durations that fill `beats` beats of a song from `startMs` on: frames of `frameMs`,
// the last one of each beat cut short so that it ends on the beat, so a frame starts on every
// beat (to the whole ms an animation counts in). The span ends on the beats-th beat after
// startMs; a beat within half a ms of startMs counts as startMs itself. Empty when fewer beats
// follow, or for a count or duration below 1.
std::vector<std::uint16_t> durationsOnBeats(double startMs, const std::vector<double>& beatsMs,
                                            int beats, int frameMs);
