/*
 * Reshapes a list of beat times into a new list and leaves the input untouched, so corrections can
 * be chained. Thinning, halving and shifting work beat by beat, while straightening and tapping
 * fit a least-squares line of time against beat number. Taps are first gathered into one ascending
 * run, whose times can then be fitted to a grid. Input that cannot be fitted comes back unchanged
 * when straightening, and as an empty grid when tapping.
 */
#include "BeatGridEdit.h"

#include <algorithm>
#include <cmath>

namespace vellmoor::beats {

namespace {

struct Line
{
    double at0 = 0.0; // time of beat 0
    // Stays 0 when no line could be fitted, which straightenBeats takes as a reason to keep its
    // input.
    double period = 0.0;
};

// Least squares through (k, t[k]).
Line lineThrough(const std::vector<double>& t)
{
    const auto n = static_cast<double>(t.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        const auto x = static_cast<double>(k);
        sx += x;
        sy += t[k];
        sxx += x * x;
        sxy += x * t[k];
    }
    Line line;
    // Times 0, 510, 1000 give sums 3, 1510, 5, 2510 and det 6, so the period is 500 and at0 is
    // 3.33.
    const double det = n * sxx - sx * sx;
    if (t.size() >= 2 && det > 0.0) {
        line.period = (n * sxy - sx * sy) / det;
        line.at0 = (sy - line.period * sx) / n;
    }
    return line;
}

} // namespace

std::vector<double> halveTempo(const std::vector<double>& beatsMs)
{
    std::vector<double> out;
    for (size_t k = 0; k < beatsMs.size(); k += 2) {
        out.push_back(beatsMs[k]);
    }
    return out;
}

std::vector<double> doubleTempo(const std::vector<double>& beatsMs)
{
    std::vector<double> out;
    for (size_t k = 0; k < beatsMs.size(); ++k) {
        out.push_back(beatsMs[k]);
        // The last beat has no successor to halve towards, so n beats become 2n - 1.
        if (k + 1 < beatsMs.size()) {
            out.push_back(0.5 * (beatsMs[k] + beatsMs[k + 1]));
        }
    }
    return out;
}

std::vector<double> nudgeBeats(const std::vector<double>& beatsMs, double deltaMs)
{
    std::vector<double> out;
    for (const double b : beatsMs) {
        if (b + deltaMs >= 0.0) {
            out.push_back(b + deltaMs);
        }
    }
    return out;
}

std::vector<double> setDownbeat(const std::vector<double>& beatsMs, double atMs)
{
    if (beatsMs.empty()) {
        return {};
    }
    // On a tie the earlier beat wins. With beats 0, 500, 1000 and atMs 400, the nearest is 500 and
    // the shift is -100, so the beat at 0 is dropped and 400, 900 remain.
    const double nearest =
        *std::min_element(beatsMs.begin(), beatsMs.end(), [&](double a, double b) {
            return std::abs(a - atMs) < std::abs(b - atMs);
        });
    return nudgeBeats(beatsMs, atMs - nearest);
}

std::vector<double> straightenBeats(const std::vector<double>& beatsMs)
{
    if (beatsMs.size() < 3) {
        return beatsMs;
    }
    const Line line = lineThrough(beatsMs);
    if (line.period <= 0.0) {
        return beatsMs;
    }
    std::vector<double> out;
    for (size_t k = 0; k < beatsMs.size(); ++k) {
        const double t = line.at0 + line.period * static_cast<double>(k);
        if (t >= 0.0) {
            out.push_back(t);
        }
    }
    return out;
}

std::vector<double> gridFromTaps(const std::vector<double>& tapsMs, double endMs)
{
    if (tapsMs.size() < 4 || !std::is_sorted(tapsMs.begin(), tapsMs.end())) {
        return {};
    }
    // Number the taps by the gaps between them, so a missed tap does not halve the tempo.
    std::vector<double> gaps;
    for (size_t k = 1; k < tapsMs.size(); ++k) {
        gaps.push_back(tapsMs[k] - tapsMs[k - 1]);
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double typical = sorted[sorted.size() / 2];
    if (typical <= 0.0) {
        return {};
    }
    const auto n = static_cast<double>(tapsMs.size());
    double index = 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = 0; k < tapsMs.size(); ++k) {
        if (k > 0) {
            // Taps at 0, 500, 1500, 2000 have a typical gap of 500 and get the numbers 0, 1, 3, 4.
            // The floor of 1 keeps two hurried taps from sharing a number.
            index += std::max(1.0, std::round(gaps[k - 1] / typical));
        }
        sx += index;
        sy += tapsMs[k];
        sxx += index * index;
        sxy += index * tapsMs[k];
    }
    const double det = n * sxx - sx * sx;
    if (det <= 0.0) {
        return {};
    }
    const double period = (n * sxy - sx * sy) / det;
    const double at0 = (sy - period * sx) / n;
    // The loop below advances by period, so this also bounds the grid to about one beat per
    // millisecond.
    if (period < 1.0) {
        return {};
    }
    std::vector<double> out;
    // Moves the phase into the first period from 0: with a period of 500, at0 1200 gives 200 and
    // at0 -100 gives 400.
    const double first = at0 - std::floor(at0 / period) * period;
    for (double t = first; t <= endMs; t += period) {
        out.push_back(t);
    }
    return out;
}

double tempoOf(const std::vector<double>& beatsMs)
{
    if (beatsMs.size() < 2) {
        return 0.0;
    }
    std::vector<double> gaps;
    for (size_t k = 1; k < beatsMs.size(); ++k) {
        gaps.push_back(beatsMs[k] - beatsMs[k - 1]);
    }
    // Only the middle element needs its sorted place. For an even number of gaps it is the upper
    // of the two middle ones.
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    const double median = gaps[gaps.size() / 2];
    return median > 0.0 ? 60000.0 / median : 0.0;
}

bool TapRun::tap(double songMs)
{
    // A repeated time also starts a new run, so a run is strictly ascending, as gridFromTaps
    // needs. A gap of exactly MaxGapMs still continues it.
    const bool fresh = taps_.empty() || songMs <= taps_.back() || songMs - taps_.back() > MaxGapMs;
    if (fresh) {
        taps_.clear();
        ++run_;
    }
    taps_.push_back(songMs);
    return fresh;
}

} // namespace vellmoor::beats
