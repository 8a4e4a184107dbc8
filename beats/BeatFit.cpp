/*
 * Turns beat times into whole-millisecond frame durations, either by stretching chosen frames of
 * an existing animation or by building frames from the beats alone. Both ways round and sort the
 * beats first, then walk the frames with a running start time. That start advances by the clamped
 * durations, so a frame is measured from where it really begins.
 */
#include "BeatFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vellmoor::beats {

namespace {

int clampDuration(int64_t ms)
{
    return static_cast<int>(std::clamp<int64_t>(ms, kMinDurationMs, kMaxDurationMs));
}

} // namespace

std::vector<int> fitDurationsToBeats(const std::vector<int>& durationsMs,
                                     const std::vector<size_t>& selected,
                                     const std::vector<double>& beatsMs)
{
    std::vector<int> out = durationsMs;
    std::vector<bool> isSelected(out.size(), false);
    for (const size_t i : selected) {
        if (i < out.size()) {
            isSelected[i] = true;
        }
    }
    std::vector<int64_t> beats;
    beats.reserve(beatsMs.size());
    for (const double b : beatsMs) {
        if (std::isfinite(b)) {
            beats.push_back(std::llround(b));
        }
    }
    std::sort(beats.begin(), beats.end());
    int64_t start = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (isSelected[i]) {
            // upper_bound skips a beat equal to start, which would give a length of 0. With
            // durations 100, 100, 100, all selected, and beats 150 and 400, the starts become 0,
            // 150 and 400 and the result is 150, 250, 100.
            const auto next = std::upper_bound(beats.begin(), beats.end(), start);
            if (next != beats.end()) {
                out[i] = clampDuration(*next - start);
            }
        }
        start += out[i];
    }
    return out;
}

std::vector<int> framesOnBeats(const std::vector<double>& beatsMs, BeatDivision division)
{
    std::vector<int64_t> beats;
    for (const double b : beatsMs) {
        if (std::isfinite(b) && b >= 0.0) {
            beats.push_back(std::llround(b));
        }
    }
    std::sort(beats.begin(), beats.end());
    beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
    std::vector<int64_t> starts;
    if (division == BeatDivision::Bar) {
        for (size_t k = 0; k < beats.size(); k += 4) {
            starts.push_back(beats[k]);
        }
    } else if (division == BeatDivision::HalfBeat) {
        for (size_t k = 0; k < beats.size(); ++k) {
            starts.push_back(beats[k]);
            // A gap of 1 has no whole millisecond between its beats, so its midpoint would repeat
            // beat k.
            if (k + 1 < beats.size() && beats[k + 1] - beats[k] >= 2) {
                starts.push_back((beats[k] + beats[k + 1]) / 2);
            }
        }
    } else {
        starts = beats;
    }
    std::vector<int> out;
    if (starts.empty()) {
        return out;
    }
    // The intro before the first beat is a frame of its own.
    if (starts.front() > 0) {
        starts.insert(starts.begin(), 0);
    }
    // The last frame lasts one division of the last beat's gap (the intro's length when there
    // is only one beat).
    int64_t lastLength = starts.size() >= 2 ? starts.back() - starts[starts.size() - 2] : 0;
    if (beats.size() >= 2) {
        const int64_t gap = beats.back() - beats[beats.size() - 2];
        // The gap comes from the beats, as starts may hold a single bar. Beats 200, 700, 1200,
        // 1700, 2200 as bars give starts 0, 200, 2200 and durations 200, 2000 and 4 * 500.
        lastLength = division == BeatDivision::Bar        ? 4 * gap
                     : division == BeatDivision::HalfBeat ? gap / 2
                                                          : gap;
    }
    // Frame k ends where frame k + 1 starts.
    int64_t start = 0;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const int d = clampDuration(starts[k + 1] - start);
        out.push_back(d);
        // Adding the clamped d passes any excess on to the next frame: starts 0, 70000, 71000 give
        // 65535, then 5465.
        start += d;
    }
    out.push_back(clampDuration(lastLength));
    return out;
}

} // namespace vellmoor::beats
