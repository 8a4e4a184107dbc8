#include "BeatDetect.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>

#include <kissfft/kiss_fftr.h>

namespace vellmoor::beats {

namespace {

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
// The body of the spectrum: kicks, snares, toms and most tones; hi-hats and cymbals lie above.
constexpr double kBodyHz = 2000.0;
// How much more a hit in the body counts than one above it when placing beats: a kick on the
// beat outweighs the hi-hat between two beats however loud the hat.
constexpr double kBodyWeight = 2.0;
// The body curve decides the octave only when it holds this share of the whole curve's hits;
// otherwise (clicks or hats only) the whole curve does.
constexpr double kBodyShare = 0.2;
// Halfway between two beats, body hits this strong (against those on the beats) mean the beats
// were read at half tempo (a snare on 2 and 4 is a beat of its own).
constexpr double kDoubleShare = 0.3;
// Every other beat this much weaker in the body than its neighbours means double tempo (a hat
// between two kicks is no beat).
constexpr double kHalveShare = 0.25;
// A beat's attack is looked for this far from where the tracker put it; no further, so a beat
// is never pulled onto a neighbouring hit.
constexpr double kAttackReach = 0.025;
// Each beat is laid on the straight line through this many beats either side of it.
constexpr int kGridNeighbours = 4;
// Beats of one tempo: neighbouring gaps differ by less than this (log ratio).
constexpr double kSameTempo = 0.08;
// Beats further than this off the line through their neighbours are left out of it.
constexpr double kGridOutlierSeconds = 0.02;
// The first and last beat must be hits at least this strong against the typical beat.
constexpr double kEndHitShare = 0.3;
// Local tempos for finding a tempo change: windows this long, this far apart.
constexpr double kLocalWindowSeconds = 8.0;
constexpr double kLocalHopSeconds = 1.0;
// A song changes tempo where its halves differ by more than this ratio.
constexpr double kChangeRatio = 1.05;
// Around a change the tracker may take either tempo for this long each side.
constexpr double kChangeZoneSeconds = 4.0;

struct FftFree
{
    void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};

struct OnsetCurves
{
    std::vector<double> full;  // positive flux of the whole log spectrum
    std::vector<double> body;  // the same below kBodyHz
    double frameSeconds = 0.0; // one frame of the curves
    double firstSeconds = 0.0; // time of frame 0
};

std::vector<float> decimate(const float* x, size_t count, int factor)
{
    Decimator d(factor);
    std::vector<float> out;
    out.reserve(count / static_cast<size_t>(factor) + 1);
    d.push(x, count, out);
    return out;
}

// The sound is taken as if a window of silence came before it, so an attack at its very first
// sample rises in the curve like any other.
template <typename Samples>
OnsetCurves onsetCurves(const Samples& x, size_t count, double r, const BeatParams& p)
{
    int window = 256;
    while (window < p.windowSeconds * r) {
        window *= 2;
    }
    const auto hop = static_cast<size_t>(std::max(1L, std::lround(p.hopSeconds * r)));
    OnsetCurves curve;
    curve.frameSeconds = static_cast<double>(hop) / r;
    // The flux of an attack peaks as it crosses the steepest part of the window's rising half;
    // frame f's window starts a window before the sound's sample f * hop.
    curve.firstSeconds = (0.75 * window - window) / r;
    if (count < static_cast<size_t>(window)) {
        return curve;
    }
    const size_t frames = 1 + count / hop;
    std::unique_ptr<kiss_fftr_state, FftFree> cfg(kiss_fftr_alloc(window, 0, nullptr, nullptr));
    std::vector<float> hann(static_cast<size_t>(window));
    for (int n = 0; n < window; ++n) {
        hann[static_cast<size_t>(n)] =
            static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / window)));
    }
    const size_t bins = static_cast<size_t>(window / 2 + 1);
    const size_t bodyBins = std::min(bins, static_cast<size_t>(std::ceil(kBodyHz * window / r)));
    std::vector<float> in(static_cast<size_t>(window));
    std::vector<kiss_fft_cpx> out(bins);
    std::vector<float> previous(bins, 0.0f);
    std::vector<float> current(bins);
    const auto gain = static_cast<float>(kLogGain / window);
    curve.full.resize(frames);
    curve.body.resize(frames);
    const auto w = static_cast<long long>(window);
    for (size_t f = 0; f < frames; ++f) {
        const long long from = static_cast<long long>(f * hop) - w;
        for (long long n = 0; n < w; ++n) {
            const long long at = from + n;
            const float v = at >= 0 && at < static_cast<long long>(count) ? x[at] : 0.0f;
            in[static_cast<size_t>(n)] = v * hann[static_cast<size_t>(n)];
        }
        kiss_fftr(cfg.get(), in.data(), out.data());
        double flux = 0.0;
        double body = 0.0;
        for (size_t k = 0; k < bins; ++k) {
            const float mag = std::sqrt(out[k].r * out[k].r + out[k].i * out[k].i);
            current[k] = std::log1p(gain * mag);
            const double rise = std::max(0.0f, current[k] - previous[k]);
            flux += rise;
            if (k < bodyBins) {
                body += rise;
            }
        }
        curve.full[f] = flux;
        curve.body[f] = body;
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

// The attack nearest `seconds` on the samples themselves, within +-reach; negative when there
// is no clear one. Before the sound's start there is silence, so a hit on its first sample is
// an attack too.
template <typename Samples>
double attackNear(const Samples& mono, size_t count, double rate, double seconds, double reach)
{
    const auto block = static_cast<long long>(std::max(1L, std::lround(kBlockSeconds * rate)));
    const auto first = static_cast<long long>(
        std::floor((seconds - reach - kAttackHistoryBlocks * kBlockSeconds) * rate));
    const auto last =
        std::min(static_cast<long long>(count), static_cast<long long>((seconds + reach) * rate));
    if (last <= first + block * (kAttackHistoryBlocks + 1) || last <= 0) {
        return -1.0;
    }
    const size_t blocks = static_cast<size_t>((last - first) / block);
    std::vector<double> energy(blocks, 0.0);
    for (size_t b = 0; b < blocks; ++b) {
        double e = 0.0;
        for (long long i = 0; i < block; ++i) {
            const long long at = first + static_cast<long long>(b) * block + i;
            if (at >= 0 && at < static_cast<long long>(count)) {
                e += static_cast<double>(mono[at]) * mono[at];
            }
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
    const long long start = first + static_cast<long long>(best) * block;
    auto sample = [&](long long at) {
        return at >= 0 && at < static_cast<long long>(count) ? std::abs(mono[at]) : 0.0f;
    };
    float peak = 0.0f;
    for (long long i = 0; i < block; ++i) {
        peak = std::max(peak, sample(start + i));
    }
    long long at = start;
    while (at < start + block && sample(at) < peak / 3.0f) {
        ++at;
    }
    return static_cast<double>(std::max(0LL, at)) / rate;
}

// Tracks beats on the curve by dynamic programming: each beat adds its onset strength and pays
// for a gap that strays from the period. A beat at frame t may follow either periodA[t] or
// periodB[t] (the same but around a tempo change).
std::vector<size_t> trackBeats(const std::vector<double>& strength,
                               const std::vector<double>& periodA,
                               const std::vector<double>& periodB)
{
    const size_t n = strength.size();
    std::vector<double> score(n, 0.0);
    std::vector<long> back(n, -1);
    double shortest = 1e300;
    double longest = 0.0;
    for (size_t t = 0; t < n; ++t) {
        shortest = std::min({shortest, periodA[t], periodB[t]});
        longest = std::max({longest, periodA[t], periodB[t]});
    }
    if (n == 0) {
        return {};
    }
    const auto minGap = static_cast<size_t>(std::max(1.0, std::round(shortest / 2)));
    const auto maxGap = static_cast<size_t>(std::round(longest * 2));
    auto penalty = [](double gap, double period) {
        const double stray = std::log(gap / period);
        return kTightness * stray * stray;
    };
    for (size_t t = 0; t < n; ++t) {
        double bestPrev = 0.0;
        long bestAt = -1;
        if (t >= minGap) {
            const size_t lo = t > maxGap ? t - maxGap : 0;
            const bool two = periodA[t] != periodB[t];
            for (size_t tau = lo; tau + minGap <= t; ++tau) {
                const auto gap = static_cast<double>(t - tau);
                double pay = penalty(gap, periodA[t]);
                if (two) {
                    pay = std::min(pay, penalty(gap, periodB[t]));
                }
                const double s = score[tau] - pay;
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
    const auto lastPeriod = static_cast<size_t>(periodA.back());
    const size_t tailFrom = n > lastPeriod ? n - lastPeriod : 0;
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

// Autocorrelation of a zero-mean curve over [from, to), normalised by lag 0 and unbiased (a
// long lag overlaps less of the curve); acf[lag] for lag in [0, maxLag + 1].
std::vector<double> autocorrelation(const std::vector<double>& e, size_t from, size_t to,
                                    size_t minLag, size_t maxLag)
{
    std::vector<double> acf(maxLag + 2, 0.0);
    const size_t n = to - from;
    auto at = [&](size_t lag) {
        double s = 0.0;
        for (size_t i = from; i + lag < to; ++i) {
            s += e[i] * e[i + lag];
        }
        return s * static_cast<double>(n) / static_cast<double>(n - lag);
    };
    const double r0 = at(0);
    if (r0 <= 0.0 || n <= maxLag + 1) {
        return {};
    }
    acf[0] = 1.0;
    for (size_t lag = std::max<size_t>(1, minLag - 1); lag <= maxLag + 1; ++lag) {
        acf[lag] = at(lag) / r0;
    }
    return acf;
}

// The lag of the highest peak of acf * weight(lag) in [minLag, maxLag], refined between frames.
double bestPeriod(const std::vector<double>& acf, size_t minLag, size_t maxLag,
                  const std::function<double(double)>& weight, double* peakValue = nullptr)
{
    size_t best = minLag;
    double bestScore = -1e300;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        const double s = acf[lag] * weight(static_cast<double>(lag));
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    if (peakValue != nullptr) {
        *peakValue = acf[best];
    }
    double period = static_cast<double>(best);
    const double a = acf[best - 1];
    const double b = acf[best];
    const double c = acf[best + 1];
    const double denom = a - 2 * b + c;
    if (denom < 0.0) {
        period += std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
    }
    return period;
}

double rms(const std::vector<double>& v)
{
    double s = 0.0;
    for (const double x : v) {
        s += x * x;
    }
    return v.empty() ? 0.0 : std::sqrt(s / static_cast<double>(v.size()));
}

// The strongest value of the curve within +-2 frames of `frame`.
double hitAt(const std::vector<double>& curve, double frame)
{
    const long centre = std::lround(frame);
    double best = 0.0;
    for (long i = centre - 2; i <= centre + 2; ++i) {
        if (i >= 0 && i < static_cast<long>(curve.size())) {
            best = std::max(best, curve[static_cast<size_t>(i)]);
        }
    }
    return best;
}

struct TempoSplit
{
    bool found = false;
    double atFrame = 0.0;
    double before = 0.0; // periods in frames
    double after = 0.0;
};

// A song whose first and second part run at clearly different tempos: local periods near
// `period` in overlapping windows, and the split that best parts them into two steady runs.
TempoSplit findTempoChange(const std::vector<double>& e, double fs, double period)
{
    TempoSplit split;
    const auto window = static_cast<size_t>(kLocalWindowSeconds / fs);
    const auto hop = static_cast<size_t>(kLocalHopSeconds / fs);
    const auto minLag = static_cast<size_t>(std::max(2.0, std::floor(period * 0.65)));
    const auto maxLag = static_cast<size_t>(std::ceil(period * 1.55));
    if (e.size() < 2 * window || maxLag * 3 > window) {
        return split;
    }
    std::vector<double> centres;
    std::vector<double> logPeriods;
    for (size_t from = 0; from + window <= e.size(); from += hop) {
        const auto acf = autocorrelation(e, from, from + window, minLag, maxLag);
        if (acf.empty()) {
            continue;
        }
        // Gently towards the song's period, so a window does not jump an octave.
        const double p = bestPeriod(acf, minLag, maxLag, [&](double lag) {
            const double octaves = std::log2(lag / period);
            return std::exp(-0.5 * octaves * octaves / 0.25);
        });
        centres.push_back(static_cast<double>(from + window / 2));
        logPeriods.push_back(std::log(p));
    }
    const size_t n = logPeriods.size();
    if (n < 8) {
        return split;
    }
    double total = 0.0;
    const double mean = std::accumulate(logPeriods.begin(), logPeriods.end(), 0.0) / n;
    for (const double v : logPeriods) {
        total += (v - mean) * (v - mean);
    }
    double bestCost = 1e300;
    size_t bestK = 0;
    double bestA = 0.0;
    double bestB = 0.0;
    for (size_t k = 3; k + 3 <= n; ++k) {
        std::vector<double> a(logPeriods.begin(), logPeriods.begin() + static_cast<long>(k));
        std::vector<double> b(logPeriods.begin() + static_cast<long>(k), logPeriods.end());
        // Medians: a window straddling the change is neither tempo.
        std::nth_element(a.begin(), a.begin() + static_cast<long>(a.size() / 2), a.end());
        std::nth_element(b.begin(), b.begin() + static_cast<long>(b.size() / 2), b.end());
        const double ma = a[a.size() / 2];
        const double mb = b[b.size() / 2];
        double cost = 0.0;
        for (size_t i = 0; i < n; ++i) {
            cost += std::abs(logPeriods[i] - (i < k ? ma : mb));
        }
        if (cost < bestCost) {
            bestCost = cost;
            bestK = k;
            bestA = ma;
            bestB = mb;
        }
    }
    if (std::abs(bestA - bestB) < std::log(kChangeRatio) || total <= 0.0) {
        return split;
    }
    split.found = true;
    split.atFrame = 0.5 * (centres[bestK - 1] + centres[bestK]);
    split.before = std::exp(bestA);
    split.after = std::exp(bestB);
    return split;
}

// Lays every beat on the straight line through its neighbours of the same tempo, so the gaps
// are even however the attacks wobble, and returns the line's slope at each beat (seconds per
// beat).
std::vector<double> layOnGrid(std::vector<double>& beats)
{
    const size_t n = beats.size();
    std::vector<double> slopes(n, 0.0);
    if (n < 2) {
        return slopes;
    }
    std::vector<double> gaps(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        gaps[i] = beats[i + 1] - beats[i];
    }
    const std::vector<double> measured = beats;
    auto sameTempo = [&](size_t g, double reference) {
        return std::abs(std::log(gaps[g] / reference)) < kSameTempo;
    };
    for (size_t i = 0; i < n; ++i) {
        // The gap this beat's tempo is judged by: the median of the gaps beside it.
        std::vector<double> near;
        for (size_t g = i >= 2 ? i - 2 : 0; g < std::min(n - 1, i + 2); ++g) {
            near.push_back(gaps[g]);
        }
        std::sort(near.begin(), near.end());
        const double reference = near[near.size() / 2];
        size_t lo = i;
        while (lo > 0 && i - lo < kGridNeighbours && sameTempo(lo - 1, reference)) {
            --lo;
        }
        size_t hi = i;
        while (hi + 1 < n && hi - i < kGridNeighbours && sameTempo(hi, reference)) {
            ++hi;
        }
        std::vector<bool> use(hi - lo + 1, true);
        double a = measured[i];
        double b = reference;
        for (int pass = 0; pass < 2; ++pass) {
            double sx = 0, sy = 0, sxx = 0, sxy = 0, m = 0;
            for (size_t j = lo; j <= hi; ++j) {
                if (!use[j - lo]) {
                    continue;
                }
                const double x = static_cast<double>(j) - static_cast<double>(i);
                sx += x;
                sy += measured[j];
                sxx += x * x;
                sxy += x * measured[j];
                m += 1;
            }
            const double det = m * sxx - sx * sx;
            if (m >= 2 && det > 0.0) {
                b = (m * sxy - sx * sy) / det;
                a = (sy - b * sx) / m;
            }
            for (size_t j = lo; j <= hi; ++j) {
                const double x = static_cast<double>(j) - static_cast<double>(i);
                use[j - lo] = std::abs(measured[j] - (a + b * x)) <= kGridOutlierSeconds;
            }
        }
        beats[i] = a;
        slopes[i] = b;
    }
    return slopes;
}

} // namespace

Decimator::Decimator(int factor) : factor_(std::max(1, factor))
{
}

void Decimator::push(const float* x, size_t count, std::vector<float>& out)
{
    // Two running means of `factor` samples in a row (a triangle of twice the length): hi-hats
    // folded down from above the new Nyquist would otherwise pass as body hits.
    const auto f = static_cast<double>(factor_);
    for (size_t i = 0; i < count; ++i) {
        const auto slot = static_cast<size_t>(at_ % factor_);
        sum1_ += x[i] - first_[slot];
        first_[slot] = x[i];
        const double m = sum1_ / f;
        sum2_ += m - second_[slot];
        second_[slot] = m;
        ++at_;
        if (at_ % factor_ == 0) {
            out.push_back(static_cast<float>(sum2_ / f));
        }
    }
}

BeatResult detectBeats(const float* mono, size_t count, int sampleRate, const BeatParams& p)
{
    if (mono == nullptr || sampleRate < 1000 || count == 0) {
        return {};
    }
    // Nothing above a few kHz is needed: the lowest whole fraction of the rate that stays at or
    // above kAnalysisRateAtLeast (11.025 kHz from 44.1 kHz), a quarter of the work.
    const int factor = std::max(1, sampleRate / kAnalysisRateAtLeast);
    if (factor == 1) {
        return detectBeatsDecimated(mono, count, sampleRate, 1, p);
    }
    const std::vector<float> decimated = decimate(mono, count, factor);
    return detectBeatsDecimated(decimated.data(), decimated.size(), sampleRate, factor, p);
}

namespace {
template <typename Samples>
BeatResult detectOn(const Samples& x, size_t n, int sampleRate, int factor, const BeatParams& p);
} // namespace

BeatResult detectBeatsDecimated(const float* x, size_t n, int sampleRate, int factor,
                                const BeatParams& p)
{
    if (x == nullptr) {
        return {};
    }
    return detectOn(x, n, sampleRate, factor, p);
}

BeatResult detectBeatsDecimated(const DecimatedSamples& x, int sampleRate, int factor,
                                const BeatParams& p)
{
    return detectOn(x, x.size(), sampleRate, factor, p);
}

void DecimatedSamples::append(const float* x, size_t count)
{
    for (size_t i = 0; i < count; ++i, ++size_) {
        if ((size_ & kMask) == 0) {
            blocks_.push_back(std::make_unique<int16_t[]>(kMask + 1));
        }
        const float v = std::clamp(x[i], -1.0f, 1.0f);
        blocks_.back()[size_ & kMask] = static_cast<int16_t>(std::lround(v * kScale));
    }
}

namespace {

template <typename Samples>
BeatResult detectOn(const Samples& x, size_t n, int sampleRate, int factor, const BeatParams& p)
{
    BeatResult result;
    if (sampleRate < 1000 || n == 0 || factor < 1) {
        return result;
    }
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        energy += static_cast<double>(x[i]) * x[i];
    }
    if (energy / static_cast<double>(n) < kSilence) {
        return result;
    }
    const double r = static_cast<double>(sampleRate) / factor;

    const OnsetCurves curves = onsetCurves(x, n, r, p);
    const std::vector<double>& o = curves.full;
    const double fs = curves.frameSeconds;
    auto timeOf = [&](double frame) { return curves.firstSeconds + frame * fs; };
    const auto half = static_cast<size_t>(std::lround(p.thresholdSeconds / fs));
    const LocalStats stats = localStats(o, half);
    const LocalStats bodyStats = localStats(curves.body, half);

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
        const double attack = attackNear(x, n, r, t, 2 * fs + 0.01);
        if (attack >= 0.0) {
            t = attack;
        }
        result.onsetsMs.push_back(t * 1000.0);
    }
    std::sort(result.onsetsMs.begin(), result.onsetsMs.end());

    // Hits: each curve above its local mean. The strength beats are placed by counts the body
    // more; the octave is judged on the body alone where there is one.
    std::vector<double> fullHits(o.size());
    std::vector<double> bodyHits(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        fullHits[i] = std::max(0.0, o[i] - stats.mean[i]);
        bodyHits[i] = std::max(0.0, curves.body[i] - bodyStats.mean[i]);
    }
    const double fullScale = rms(fullHits);
    if (fullScale <= 0.0) {
        return result;
    }
    std::vector<double> strength(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        strength[i] = (fullHits[i] + kBodyWeight * bodyHits[i]) / fullScale;
    }
    const std::vector<double>& judge =
        rms(bodyHits) >= kBodyShare * fullScale ? bodyHits : fullHits;

    // Tempo: the autocorrelation of the strength, weighted by a prior.
    std::vector<double> e = strength;
    const double eMean = e.empty() ? 0.0 : std::accumulate(e.begin(), e.end(), 0.0) / e.size();
    for (double& v : e) {
        v -= eMean;
    }
    const auto minLag = static_cast<size_t>(std::floor(60.0 / p.maxBpm / fs));
    const auto maxLag = static_cast<size_t>(std::ceil(60.0 / p.minBpm / fs));
    if (e.size() < 4 * maxLag || minLag < 2) {
        return result;
    }
    const std::vector<double> acf = autocorrelation(e, 0, e.size(), minLag, maxLag);
    if (acf.empty()) {
        return result;
    }
    double peak = 0.0;
    double period = bestPeriod(
        acf, minLag, maxLag,
        [&](double lag) {
            const double octaves = std::log2(60.0 / (lag * fs) / p.preferredBpm);
            return std::exp(-0.5 * octaves * octaves);
        },
        &peak);
    if (peak < p.minCorrelation || result.onsetsMs.size() < 4) {
        return result;
    }
    auto track = [&](double pa, double pb, const TempoSplit& split) {
        std::vector<double> periodA(strength.size(), pa);
        std::vector<double> periodB(strength.size(), pa);
        if (split.found) {
            const double zone = kChangeZoneSeconds / fs;
            for (size_t t = 0; t < strength.size(); ++t) {
                const auto ft = static_cast<double>(t);
                if (ft >= split.atFrame) {
                    periodA[t] = pb;
                    periodB[t] = pb;
                }
                if (std::abs(ft - split.atFrame) < zone) {
                    periodA[t] = pa;
                    periodB[t] = pb;
                }
            }
        }
        return trackBeats(strength, periodA, periodB);
    };

    // The octave: body hits halfway between the beats are beats too; body hits on only every
    // other beat make the others subdivisions.
    std::vector<size_t> frames = track(period, period, {});
    if (frames.size() >= 8) {
        double onBeats = 0.0;
        double between = 0.0;
        double even = 0.0;
        double odd = 0.0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const double h = hitAt(judge, static_cast<double>(frames[i]));
            onBeats += h;
            (i % 2 == 0 ? even : odd) += h;
            if (i + 1 < frames.size()) {
                between += hitAt(judge, 0.5 * static_cast<double>(frames[i] + frames[i + 1]));
            }
        }
        onBeats /= static_cast<double>(frames.size());
        between /= static_cast<double>(frames.size() - 1);
        const double fastest = 60.0 / p.maxBpm / fs;
        const double slowest = 60.0 / p.minBpm / fs;
        if (between >= kDoubleShare * onBeats && period / 2 >= fastest) {
            period /= 2;
            frames = track(period, period, {});
        } else if (std::min(even, odd) < kHalveShare * std::max(even, odd) &&
                   period * 2 <= slowest) {
            period *= 2;
            frames = track(period, period, {});
        }
    }
    const TempoSplit split = findTempoChange(e, fs, period);
    if (split.found) {
        frames = track(split.before, split.after, split);
    }

    // Beats on the attacks they stand for where there is one near, else where the tracker put
    // them (moved by the curve's usual lag behind the attacks).
    std::vector<double> beats;
    std::vector<double> attacks;
    std::vector<double> lags;
    for (const size_t f : frames) {
        const double t = timeOf(static_cast<double>(f));
        const double attack = attackNear(x, n, r, t, kAttackReach);
        beats.push_back(t);
        attacks.push_back(attack);
        if (attack >= 0.0) {
            lags.push_back(attack - t);
        }
    }
    double lag = 0.0;
    if (!lags.empty()) {
        std::nth_element(lags.begin(), lags.begin() + static_cast<long>(lags.size() / 2),
                         lags.end());
        lag = lags[lags.size() / 2];
    }
    for (size_t i = 0; i < beats.size(); ++i) {
        beats[i] = attacks[i] >= 0.0 ? attacks[i] : beats[i] + lag;
    }
    // Beats before the first onset and after the last are the tracker filling silence.
    auto nearOnset = [&](double t) {
        const auto it = std::lower_bound(result.onsetsMs.begin(), result.onsetsMs.end(),
                                         (t - kOnBeatSeconds) * 1000.0);
        return it != result.onsetsMs.end() && *it <= (t + kOnBeatSeconds) * 1000.0;
    };
    // So are beats at the ends on what is only the noise floor's flicker.
    std::vector<double> beatHits;
    for (const size_t f : frames) {
        beatHits.push_back(hitAt(strength, static_cast<double>(f)));
    }
    std::vector<double> sortedHits = beatHits;
    std::sort(sortedHits.begin(), sortedHits.end());
    const double typicalHit = sortedHits.empty() ? 0.0 : sortedHits[sortedHits.size() / 2];
    auto endBeat = [&](size_t i) {
        return nearOnset(beats[i]) && beatHits[i] >= kEndHitShare * typicalHit;
    };
    size_t lo = 0;
    size_t hi = beats.size();
    while (lo < hi && !endBeat(lo)) {
        ++lo;
    }
    while (hi > lo && !endBeat(hi - 1)) {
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
    std::vector<double> kept(beats.begin() + static_cast<long>(lo),
                             beats.begin() + static_cast<long>(hi));
    const std::vector<double> slopes = layOnGrid(kept);

    // The tempo: the grid's median slope over the first tempo's beats (over all of them when
    // the tempo holds), and again after a change.
    auto medianSlope = [&](size_t from, size_t to) {
        std::vector<double> s(slopes.begin() + static_cast<long>(from),
                              slopes.begin() + static_cast<long>(to));
        std::nth_element(s.begin(), s.begin() + static_cast<long>(s.size() / 2), s.end());
        return s[s.size() / 2];
    };
    size_t changeAt = kept.size();
    if (split.found) {
        const double at = timeOf(split.atFrame);
        for (size_t i = 1; i < kept.size(); ++i) {
            const double before = std::abs(std::log(slopes[i] / (split.before * fs)));
            const double after = std::abs(std::log(slopes[i] / (split.after * fs)));
            if (after < before && kept[i] > at - kChangeZoneSeconds) {
                changeAt = i;
                break;
            }
        }
        if (changeAt < 2 || changeAt + 2 > kept.size()) {
            changeAt = kept.size();
        }
    }
    result.confident = true;
    result.bpm = 60.0 / medianSlope(0, changeAt);
    if (changeAt < kept.size()) {
        result.tempoChanges.push_back(
            {kept[changeAt] * 1000.0, 60.0 / medianSlope(changeAt, kept.size())});
    }
    for (const double b : kept) {
        result.beatsMs.push_back(std::max(0.0, b) * 1000.0);
    }
    return result;
}

} // namespace

} // namespace vellmoor::beats
