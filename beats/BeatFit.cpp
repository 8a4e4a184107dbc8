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
            const auto next = std::upper_bound(beats.begin(), beats.end(), start);
            if (next != beats.end()) {
                out[i] = clampDuration(*next - start);
            }
        }
        start += out[i];
    }
    return out;
}

std::vector<int> framePerBeatDurations(const std::vector<double>& beatsMs)
{
    std::vector<int64_t> beats;
    for (const double b : beatsMs) {
        if (std::isfinite(b) && b >= 0.0) {
            beats.push_back(std::llround(b));
        }
    }
    std::sort(beats.begin(), beats.end());
    beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
    std::vector<int> out;
    if (beats.empty()) {
        return out;
    }
    if (beats.size() == 1) {
        out.push_back(clampDuration(beats[0]));
        return out;
    }
    // Frame k ends where frame k + 1 starts: on beat k + 1.
    int64_t start = 0;
    for (size_t k = 0; k + 1 < beats.size(); ++k) {
        const int d = clampDuration(beats[k + 1] - start);
        out.push_back(d);
        start += d;
    }
    out.push_back(clampDuration(beats.back() - beats[beats.size() - 2]));
    return out;
}

} // namespace vellmoor::beats
