#include "BeatDetect.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>

#include <kissfft/kiss_fftr.h>

namespace vellmoor::beats {

namespace {

// The onset curve needs nothing above a few kHz: it is taken at the lowest whole fraction of
// the rate that stays at or above this (11.025 kHz from 44.1 kHz), a quarter of the work.
constexpr int kAnalysisRateAtLeast = 11025;
// Magnitudes are compressed as log(1 + kLogGain * |X|), so quiet and loud parts weigh alike.
constexpr double kLogGain = 1000.0;
// Below this mean square the sound counts as silence (about -80 dBFS).
constexpr double kSilence = 1e-8;
// An onset must rise at least this much above its surroundings, whatever their spread: a held
// tone's spectrum still wobbles a little from window to window.
constexpr double kMinOnsetRise = 1.0;
// The tracker's penalty for a gap that strays from the period (Ellis's "tightness").
constexpr double kTightness = 100.0;
// Refining a beat on the samples: 1 ms blocks, an attack is a block this many times louder
// than the few before it.
constexpr double kBlockSeconds = 0.001;
constexpr double kMinAttackRatio = 4.0;
constexpr int kAttackHistoryBlocks = 5;
// A beat "falls on an onset" within this distance.
constexpr double kOnBeatSeconds = 0.05;

struct FftFree
{
    void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};

struct OnsetCurve
{
    std::vector<double> strength;
    double frameSeconds = 0.0; // one frame of the curve
    double firstSeconds = 0.0; // time of frame 0
};

// Means of `factor` samples: a crude low-pass that is plenty for the onset curve.
std::vector<float> decimate(const float* x, size_t count, int factor)
{
    std::vector<float> out(count / static_cast<size_t>(factor));
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        for (int k = 0; k < factor; ++k) {
            sum += x[i * static_cast<size_t>(factor) + static_cast<size_t>(k)];
        }
        out[i] = sum / static_cast<float>(factor);
    }
    return out;
}

OnsetCurve onsetCurve(const float* mono, size_t count, int rate, const BeatParams& p)
{
    const int factor = std::max(1, rate / kAnalysisRateAtLeast);
    const std::vector<float> x = factor > 1 ? decimate(mono, count, factor)
                                            : std::vector<float>(mono, mono + count);
    const double r = static_cast<double>(rate) / factor;
    int window = 256;
    while (window < p.windowSeconds * r) {
        window *= 2;
    }
    const auto hop = static_cast<size_t>(std::max(1L, std::lround(p.hopSeconds * r)));
    OnsetCurve curve;
    curve.frameSeconds = static_cast<double>(hop) / r;
    // The flux of an attack peaks as it crosses the steepest part of the window's rising half.
    curve.firstSeconds = 0.75 * window / r;
    if (x.size() < static_cast<size_t>(window)) {
        return curve;
    }
    const size_t frames = 1 + (x.size() - static_cast<size_t>(window)) / hop;
    std::unique_ptr<kiss_fftr_state, FftFree> cfg(kiss_fftr_alloc(window, 0, nullptr, nullptr));
    std::vector<float> hann(static_cast<size_t>(window));
    for (int n = 0; n < window; ++n) {
        hann[static_cast<size_t>(n)] =
            static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / window)));
    }
    const size_t bins = static_cast<size_t>(window / 2 + 1);
    std::vector<float> in(static_cast<size_t>(window));
    std::vector<kiss_fft_cpx> out(bins);
    std::vector<float> previous(bins, 0.0f);
    std::vector<float> current(bins);
    const auto gain = static_cast<float>(kLogGain / window);
    curve.strength.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        const float* at = x.data() + f * hop;
        for (size_t n = 0; n < in.size(); ++n) {
            in[n] = at[n] * hann[n];
        }
        kiss_fftr(cfg.get(), in.data(), out.data());
        double flux = 0.0;
        for (size_t k = 0; k < bins; ++k) {
            const float mag = std::sqrt(out[k].r * out[k].r + out[k].i * out[k].i);
            current[k] = std::log1p(gain * mag);
            flux += std::max(0.0f, current[k] - previous[k]);
        }
        // The first frame rises from nothing; it is no onset of the music.
        curve.strength[f] = f == 0 ? 0.0 : flux;
        std::swap(previous, current);
    }
    return curve;
}

struct LocalStats
{
    std::vector<double> mean;
    std::vector<double> deviation;
};

// Mean and standard deviation of the curve over ±half frames around each frame.
LocalStats localStats(const std::vector<double>& v, size_t half)
{
    std::vector<double> sum(v.size() + 1, 0.0);
    std::vector<double> sumSq(v.size() + 1, 0.0);
    for (size_t i = 0; i < v.size(); ++i) {
        sum[i + 1] = sum[i] + v[i];
        sumSq[i + 1] = sumSq[i] + v[i] * v[i];
    }
    LocalStats s;
    s.mean.resize(v.size());
    s.deviation.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const size_t lo = i > half ? i - half : 0;
        const size_t hi = std::min(v.size(), i + half + 1);
        const auto n = static_cast<double>(hi - lo);
        const double mean = (sum[hi] - sum[lo]) / n;
        s.mean[i] = mean;
        s.deviation[i] = std::sqrt(std::max(0.0, (sumSq[hi] - sumSq[lo]) / n - mean * mean));
    }
    return s;
}

// The attack nearest `seconds` on the samples themselves, within ±reach; negative when there
// is no clear one.
double attackNear(const float* mono, size_t count, int rate, double seconds, double reach)
{
    const auto block = static_cast<size_t>(std::max(1L, std::lround(kBlockSeconds * rate)));
    const double from = seconds - reach - kAttackHistoryBlocks * kBlockSeconds;
    const auto first = static_cast<size_t>(std::max(0.0, std::floor(from * rate)));
    const auto last = std::min(count, static_cast<size_t>(std::max(0.0, (seconds + reach) * rate)));
    if (last <= first + block * (kAttackHistoryBlocks + 1)) {
        return -1.0;
    }
    std::vector<double> energy((last - first) / block);
    for (size_t b = 0; b < energy.size(); ++b) {
        double e = 0.0;
        for (size_t i = 0; i < block; ++i) {
            const double v = mono[first + b * block + i];
            e += v * v;
        }
        energy[b] = e / static_cast<double>(block);
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    if (loudest < kSilence) {
        return -1.0;
    }
    double bestRatio = 0.0;
    size_t best = 0;
    for (size_t b = kAttackHistoryBlocks; b < energy.size(); ++b) {
        if (energy[b] < 0.1 * loudest) {
            continue;
        }
        double before = 0.0;
        for (size_t k = b - kAttackHistoryBlocks; k < b; ++k) {
            before += energy[k];
        }
        before /= kAttackHistoryBlocks;
        const double ratio = energy[b] / (before + kSilence * 1e-2);
        if (ratio > bestRatio) {
            bestRatio = ratio;
            best = b;
        }
    }
    if (bestRatio < kMinAttackRatio) {
        return -1.0;
    }
    // Inside the block, the first sample that reaches a third of the block's peak.
    const size_t start = first + best * block;
    float peak = 0.0f;
    for (size_t i = 0; i < block; ++i) {
        peak = std::max(peak, std::abs(mono[start + i]));
    }
    size_t at = start;
    while (at < start + block && std::abs(mono[at]) < peak / 3.0f) {
        ++at;
    }
    return static_cast<double>(at) / rate;
}

// Tracks beats on the curve with period `period` frames by dynamic programming: each beat adds
// its onset strength and pays for a gap that strays from the period.
std::vector<size_t> trackBeats(const std::vector<double>& strength, double period)
{
    const size_t n = strength.size();
    std::vector<double> score(n, 0.0);
    std::vector<long> back(n, -1);
    const auto minGap = static_cast<size_t>(std::max(1.0, std::round(period / 2)));
    const auto maxGap = static_cast<size_t>(std::round(period * 2));
    std::vector<double> penalty(maxGap + 1, 0.0);
    for (size_t gap = 1; gap <= maxGap; ++gap) {
        const double stray = std::log(static_cast<double>(gap) / period);
        penalty[gap] = kTightness * stray * stray;
    }
    for (size_t t = 0; t < n; ++t) {
        double bestPrev = 0.0;
        long bestAt = -1;
        if (t >= minGap) {
            const size_t lo = t > maxGap ? t - maxGap : 0;
            for (size_t tau = lo; tau + minGap <= t; ++tau) {
                const double s = score[tau] - penalty[t - tau];
                if (bestAt < 0 || s > bestPrev) {
                    bestPrev = s;
                    bestAt = static_cast<long>(tau);
                }
            }
        }
        if (bestAt >= 0 && bestPrev > 0.0) {
            score[t] = strength[t] + bestPrev;
            back[t] = bestAt;
        } else {
            score[t] = strength[t];
        }
    }
    // The last beat: the best score within the last period.
    const size_t tailFrom = n > static_cast<size_t>(period) ? n - static_cast<size_t>(period) : 0;
    size_t end = tailFrom;
    for (size_t t = tailFrom; t < n; ++t) {
        if (score[t] > score[end]) {
            end = t;
        }
    }
    std::vector<size_t> beats;
    for (long t = static_cast<long>(end); t >= 0; t = back[static_cast<size_t>(t)]) {
        beats.push_back(static_cast<size_t>(t));
    }
    std::reverse(beats.begin(), beats.end());
    return beats;
}

} // namespace

BeatResult detectBeats(const float* mono, size_t count, int sampleRate, const BeatParams& p)
{
    BeatResult result;
    if (mono == nullptr || sampleRate < 1000 || count == 0) {
        return result;
    }
    double energy = 0.0;
    for (size_t i = 0; i < count; ++i) {
        energy += static_cast<double>(mono[i]) * mono[i];
    }
    if (energy / static_cast<double>(count) < kSilence) {
        return result;
    }

    const OnsetCurve curve = onsetCurve(mono, count, sampleRate, p);
    const std::vector<double>& o = curve.strength;
    const double fs = curve.frameSeconds;
    auto timeOf = [&](double frame) { return curve.firstSeconds + frame * fs; };
    const auto half = static_cast<size_t>(std::lround(p.thresholdSeconds / fs));
    const LocalStats stats = localStats(o, half);

    // Onsets: local peaks above the adaptive threshold, at least minOnsetGap apart.
    std::vector<double> onsetSeconds;
    const auto minGap = static_cast<size_t>(std::lround(p.minOnsetGap / fs));
    size_t lastOnset = 0;
    bool haveOnset = false;
    for (size_t i = 1; i + 1 < o.size(); ++i) {
        const double rise = o[i] - stats.mean[i];
        if (o[i] < o[i - 1] || o[i] <= o[i + 1] || rise <= p.thresholdK * stats.deviation[i] ||
            rise < kMinOnsetRise) {
            continue;
        }
        if (haveOnset && i - lastOnset < minGap) {
            if (o[i] > o[lastOnset]) {
                onsetSeconds.back() = timeOf(static_cast<double>(i));
                lastOnset = i;
            }
            continue;
        }
        onsetSeconds.push_back(timeOf(static_cast<double>(i)));
        lastOnset = i;
        haveOnset = true;
    }
    for (double& t : onsetSeconds) {
        const double attack = attackNear(mono, count, sampleRate, t, 2 * fs + 0.01);
        if (attack >= 0.0) {
            t = attack;
        }
        result.onsetsMs.push_back(t * 1000.0);
    }
    std::sort(result.onsetsMs.begin(), result.onsetsMs.end());

    // Tempo: the autocorrelation of the curve above its local mean, weighted by a prior.
    std::vector<double> e(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        e[i] = std::max(0.0, o[i] - stats.mean[i]);
    }
    const double eMean = e.empty() ? 0.0 : std::accumulate(e.begin(), e.end(), 0.0) / e.size();
    for (double& v : e) {
        v -= eMean;
    }
    const auto minLag = static_cast<size_t>(std::floor(60.0 / p.maxBpm / fs));
    const auto maxLag = static_cast<size_t>(std::ceil(60.0 / p.minBpm / fs));
    if (e.size() < 4 * maxLag || minLag < 2) {
        return result;
    }
    auto correlation = [&](size_t lag) {
        double s = 0.0;
        for (size_t i = 0; i + lag < e.size(); ++i) {
            s += e[i] * e[i + lag];
        }
        // Unbiased: a long lag overlaps less of the curve.
        return s * static_cast<double>(e.size()) / static_cast<double>(e.size() - lag);
    };
    const double r0 = correlation(0);
    if (r0 <= 0.0) {
        return result;
    }
    std::vector<double> acf(maxLag + 2, 0.0);
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        acf[lag] = correlation(lag) / r0;
    }
    size_t bestLag = minLag;
    double bestScore = -1e300;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        const double bpm = 60.0 / (static_cast<double>(lag) * fs);
        const double octaves = std::log2(bpm / p.preferredBpm);
        const double s = acf[lag] * std::exp(-0.5 * octaves * octaves);
        if (s > bestScore) {
            bestScore = s;
            bestLag = lag;
        }
    }
    const double peak = acf[bestLag];
    if (peak < p.minCorrelation || result.onsetsMs.size() < 4) {
        return result;
    }
    double period = static_cast<double>(bestLag);
    {
        const double a = acf[bestLag - 1];
        const double b = acf[bestLag];
        const double c = acf[bestLag + 1];
        const double denom = a - 2 * b + c;
        if (denom < 0.0) {
            period += std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
        }
    }

    // Beats on the tempo's grid, each moved onto the attack it stands for where there is one.
    std::vector<double> strength(o.size());
    const double scale = std::sqrt(r0 / static_cast<double>(e.size()));
    for (size_t i = 0; i < o.size(); ++i) {
        strength[i] = std::max(0.0, o[i] - stats.mean[i]) / (scale > 0.0 ? scale : 1.0);
    }
    const std::vector<size_t> frames = trackBeats(strength, period);
    const double periodSeconds = period * fs;
    const double reach = std::min(0.06, periodSeconds / 4);
    std::vector<double> beats;
    std::vector<bool> onAttack;
    for (const size_t f : frames) {
        const double t = timeOf(static_cast<double>(f));
        const double attack = attackNear(mono, count, sampleRate, t, reach);
        beats.push_back(attack >= 0.0 ? attack : t);
        onAttack.push_back(attack >= 0.0);
    }
    // Beats before the first onset and after the last are the tracker filling silence.
    auto nearOnset = [&](double t) {
        const auto it = std::lower_bound(result.onsetsMs.begin(), result.onsetsMs.end(),
                                         (t - kOnBeatSeconds) * 1000.0);
        return it != result.onsetsMs.end() && *it <= (t + kOnBeatSeconds) * 1000.0;
    };
    size_t lo = 0;
    size_t hi = beats.size();
    while (lo < hi && !nearOnset(beats[lo])) {
        ++lo;
    }
    while (hi > lo && !nearOnset(beats[hi - 1])) {
        --hi;
    }
    if (hi - lo < 4) {
        return result;
    }
    size_t matched = 0;
    for (size_t i = lo; i < hi; ++i) {
        matched += nearOnset(beats[i]) ? 1 : 0;
    }
    if (static_cast<double>(matched) < p.minOnBeatShare * static_cast<double>(hi - lo)) {
        return result;
    }

    // The tempo from a straight line through the beats that sit on attacks: far finer than
    // the curve's frames.
    // Each beat's number on the grid counts the periods between neighbours, so a period a
    // little off cannot misnumber the beats of a long song.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    double used = 0;
    double index = 0;
    for (size_t i = lo; i < hi; ++i) {
        if (i > lo) {
            index += std::max(1.0, std::round((beats[i] - beats[i - 1]) / periodSeconds));
        }
        if (!onAttack[i]) {
            continue;
        }
        sx += index;
        sy += beats[i];
        sxx += index * index;
        sxy += index * beats[i];
        used += 1;
    }
    double beatSeconds = periodSeconds;
    const double det = used * sxx - sx * sx;
    if (used >= 4 && det > 0.0) {
        const double slope = (used * sxy - sx * sy) / det;
        if (slope > 0.5 * periodSeconds && slope < 1.5 * periodSeconds) {
            beatSeconds = slope;
        }
    }
    result.confident = true;
    result.bpm = 60.0 / beatSeconds;
    for (size_t i = lo; i < hi; ++i) {
        result.beatsMs.push_back(beats[i] * 1000.0);
    }
    return result;
}

} // namespace vellmoor::beats
