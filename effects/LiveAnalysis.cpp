#include "LiveAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace effects {

namespace {

// Band edges in FFT bins; at 44.1 kHz bin k is k × 86 Hz, so the bands run from about 86 Hz
// to 11 kHz, each about 1.9 times as wide as the one before, as the ear hears pitch.
constexpr std::array<int, LiveBands + 1> BandEdges{1, 2, 3, 6, 11, 21, 38, 70, 128};
// Bass for the beat: below about 150 Hz, its power over 45 ms, several periods of a bass
// note, so a held note reads as steady (a 512-sample spectrum is shorter than one period).
constexpr double LowCutoffHz = 150;
constexpr double LowPowerMs = 45;
constexpr double LowOnsetFactor = 2.0;
constexpr double MinLowPower = 1e-5;
// A full-scale sine on a bin reads 0.25 through the Hann window; bands read it as 1.
constexpr float BandScale = 4.0f;
// Auto gain never lifts hiss below -60 dB of full scale into a full picture.
constexpr float QuietestReference = 0.001f;
constexpr double FluxHistoryMs = 1000;
constexpr double OnsetFactor = 1.6;
constexpr double MinFlux = 0.002;
constexpr double MinOnsetGapMs = 60;
// No beat follows another within this: 240 BPM is the fastest tempo reported.
constexpr double MinBeatGapMs = 250;
constexpr int TempoBeats = 8;

double meanOf(const std::deque<double>& values)
{
    if (values.empty())
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

} // namespace

int liveBandOfBin(int bin)
{
    for (int b = 0; b < LiveBands; ++b) {
        if (bin >= BandEdges[b] && bin < BandEdges[b + 1])
            return b;
    }
    return -1;
}

LiveAnalyser::LiveAnalyser(const AnalysisSettings& settings)
    : m_settings(settings), m_fft(kiss_fftr_alloc(LiveFftSize, 0, nullptr, nullptr))
{
    if (m_fft == nullptr)
        throw std::runtime_error("kissfft configuration could not be allocated");
    if (m_settings.rate < 1000 || m_settings.channels < 1 || m_settings.channels > 8)
        throw std::invalid_argument("unsupported sound format");
    for (int n = 0; n < LiveFftSize; ++n)
        m_window[n] =
            static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / LiveFftSize)));
    setGain(settings.autoGain, settings.gainDb);
    setDelayMs(settings.delayMs);
    m_lowPassFactor = 1.0 - std::exp(-2.0 * std::numbers::pi * LowCutoffHz / m_settings.rate);
    m_lowSquares.assign(
        static_cast<std::size_t>(std::max(1.0, LowPowerMs * m_settings.rate / 1000.0)), 0.0f);
}

LiveAnalyser::~LiveAnalyser()
{
    kiss_fftr_free(m_fft);
}

void LiveAnalyser::setGain(bool autoGain, double gainDb)
{
    m_settings.autoGain = autoGain;
    m_settings.gainDb = std::isfinite(gainDb) ? std::clamp(gainDb, AnalysisSettings::MinGainDb,
                                                           AnalysisSettings::MaxGainDb)
                                              : 0.0;
}

void LiveAnalyser::setDelayMs(int delayMs)
{
    m_settings.delayMs = std::clamp(delayMs, 0, AnalysisSettings::MaxDelayMs);
}

float LiveAnalyser::currentGain() const
{
    if (!m_settings.autoGain)
        return static_cast<float>(std::pow(10.0, m_settings.gainDb / 20.0));
    float loudest = 0;
    for (const auto& [ms, peak] : m_peaks)
        loudest = std::max(loudest, peak);
    return 1.0f / std::max(loudest, QuietestReference);
}

std::vector<AnalysisFrame> LiveAnalyser::feed(const std::int16_t* samples, int frames)
{
    const auto count = static_cast<std::size_t>(std::max(frames, 0) * m_settings.channels);
    m_converted.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_converted[i] = samples[i] / 32768.0f;
    return feed(m_converted.data(), frames);
}

std::vector<AnalysisFrame> LiveAnalyser::feed(const float* samples, int frames)
{
    std::vector<AnalysisFrame> due;
    if (frames <= 0)
        return due;
    m_delayed.push_back(analyse(samples, frames));
    // A frame leaves once the newest block ends at least the delay after it (to the nearest
    // block), so the light follows the sound by the delay whatever the block size.
    const double now = m_delayed.back().timeMs;
    const double halfBlock = m_delayed.back().blockMs / 2;
    while (!m_delayed.empty() && m_delayed.front().timeMs + m_settings.delayMs <= now + halfBlock) {
        due.push_back(m_delayed.front());
        m_delayed.pop_front();
    }
    // The delay was shortened: what is now late goes at once (above); nothing else can pile up
    // because every frame waits at most MaxDelayMs.
    return due;
}

AnalysisFrame LiveAnalyser::analyse(const float* samples, int frames)
{
    const int channels = m_settings.channels;
    AnalysisFrame f;
    f.index = m_blocks++;
    m_frames += frames;
    f.timeMs = static_cast<double>(m_frames) * 1000.0 / m_settings.rate;
    f.blockMs = frames * 1000.0 / m_settings.rate;

    // The newest samples as mono, for the spectrum; the block's peak over all channels.
    float peak = 0;
    const int keep = std::min(frames, LiveFftSize);
    std::move(m_mono.begin() + keep, m_mono.end(), m_mono.begin());
    for (int i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            // A device (or its driver) may hand over NaNs, infinities or values far past
            // full scale; one of them must not poison the filters for the rest of the
            // session. Clipped as the 16-bit path clips, a NaN is silence.
            const float raw = samples[static_cast<std::ptrdiff_t>(i) * channels + c];
            const float s = raw == raw ? std::clamp(raw, -1.0f, 1.0f) : 0.0f;
            peak = std::max(peak, std::abs(s));
            sum += s;
        }
        const float mono = sum / static_cast<float>(channels);
        if (i >= frames - keep)
            m_mono[LiveFftSize - (frames - i)] = mono;
        m_lowPass += m_lowPassFactor * (mono - m_lowPass);
        const auto square = static_cast<float>(m_lowPass * m_lowPass);
        m_lowSum += square - m_lowSquares[m_lowNext];
        m_lowSquares[m_lowNext] = square;
        m_lowNext = (m_lowNext + 1) % m_lowSquares.size();
    }
    // The running sum drifts by rounding; it never goes below zero.
    const double lowPower = std::max(0.0, m_lowSum) / static_cast<double>(m_lowSquares.size());
    f.rawLevel = std::min(peak, 1.0f);

    m_peaks.emplace_back(f.timeMs, f.rawLevel);
    while (!m_peaks.empty() &&
           m_peaks.front().first <= f.timeMs - m_settings.autoGainSeconds * 1000)
        m_peaks.pop_front();
    f.gain = currentGain();
    f.level = std::min(f.rawLevel * f.gain, 1.0f);

    std::array<kiss_fft_scalar, LiveFftSize> windowed{};
    for (int n = 0; n < LiveFftSize; ++n)
        windowed[n] = m_mono[n] * m_window[n];
    std::array<kiss_fft_cpx, LiveFftBins + 1> bins{};
    kiss_fftr(m_fft, windowed.data(), bins.data());
    double flux = 0;
    for (int k = 0; k < LiveFftBins; ++k) {
        const float raw = std::hypot(bins[k].r, bins[k].i) / LiveFftSize;
        // Rises are measured before the gain, so a gain that changes makes no onsets.
        const double rise = std::max(0.0f, raw - m_previous[k]);
        flux += rise;
        m_previous[k] = raw;
        f.magnitudes[k] = raw * f.gain;
        const int band = liveBandOfBin(k);
        if (band >= 0)
            f.bands[band] = std::max(f.bands[band], std::min(raw * f.gain * BandScale, 1.0f));
    }

    // An onset is a rise well above the last second's usual rise.
    const auto isOnset = [&](double value, const std::deque<double>& history) {
        return value > MinFlux && value > OnsetFactor * meanOf(history);
    };
    const bool rising = isOnset(flux, m_flux);
    // A kick's click often rises a block before its bass does: the bass keeps its own gap, so
    // the onset of the click never hides the kick's beat.
    f.lowOnset = lowPower > MinLowPower && lowPower > LowOnsetFactor * meanOf(m_lowPower) &&
                 f.timeMs - m_lastLowOnsetMs >= MinOnsetGapMs;
    if (f.lowOnset)
        m_lastLowOnsetMs = f.timeMs;
    f.onset = (rising || f.lowOnset) && f.timeMs - m_lastOnsetMs >= MinOnsetGapMs;
    if (f.onset)
        m_lastOnsetMs = f.timeMs;
    m_flux.push_back(flux);
    m_lowPower.push_back(lowPower);
    const auto historyBlocks = static_cast<std::size_t>(std::max(1.0, FluxHistoryMs / f.blockMs));
    while (m_flux.size() > historyBlocks)
        m_flux.pop_front();
    while (m_lowPower.size() > historyBlocks)
        m_lowPower.pop_front();

    if (f.lowOnset && f.timeMs - m_lastBeatMs >= MinBeatGapMs) {
        f.beat = true;
        m_lastBeatMs = f.timeMs;
        m_beatTimes.push_back(f.timeMs);
        while (m_beatTimes.size() > TempoBeats + 1)
            m_beatTimes.pop_front();
    }
    if (m_beatTimes.size() >= 4) {
        // The median gap resists a missed or an extra beat.
        std::vector<double> gaps;
        for (std::size_t i = 1; i < m_beatTimes.size(); ++i)
            gaps.push_back(m_beatTimes[i] - m_beatTimes[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                         gaps.end());
        f.tempoBpm = 60000.0 / gaps[gaps.size() / 2];
    }
    return f;
}

} // namespace effects
