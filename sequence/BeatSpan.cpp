#include "BeatSpan.h"

#include <algorithm>
#include <cmath>

std::vector<std::uint16_t> durationsOnBeats(double startMs, const std::vector<double>& beatsMs,
                                            int beats, int frameMs)
{
    if (beats < 1 || frameMs < 1 || frameMs > 65535)
        return {};
    const auto first = std::upper_bound(beatsMs.begin(), beatsMs.end(), startMs + 0.5);
    if (std::distance(first, beatsMs.end()) < beats)
        return {};
    std::vector<std::uint16_t> out;
    auto at = std::llround(startMs);
    for (int k = 0; k < beats; ++k) {
        const auto end = std::llround(first[k]);
        while (at < end) {
            const auto d = std::min<long long>(frameMs, end - at);
            out.push_back(static_cast<std::uint16_t>(d));
            at += d;
        }
    }
    return out;
}
