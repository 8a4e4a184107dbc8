#pragma once

// Live sound turned into what the live effects draw from: one analysis frame per audio block
// (its level, eight spectrum bands, the magnitudes, onset and beat flags), with the gain that
// lets a quiet room and a loud club both fill the cube, and a delay line that holds the light
// back for speakers that lag. Plain C++: no widgets and no audio device, so the same code runs
// on captured blocks, on a decoded file and on made-up samples in the tests.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include <kissfft/kiss_fftr.h>

namespace effects {

inline constexpr int LiveBands = 8;
inline constexpr int LiveFftSize = 512;
inline constexpr int LiveFftBins = LiveFftSize / 2;

struct AnalysisFrame
{
    std::int64_t index = 0;               // blocks since the start
    double timeMs = 0;                    // end of the block since the start, before any delay
    double blockMs = 0;                   // the block's length: how long this frame is shown
    float rawLevel = 0;                   // peak of the block, 0..1 of full scale, before the gain
    float level = 0;                      // the same after the gain, 0..1
    std::array<float, LiveBands> bands{}; // after the gain, 0..1 (a full-scale sine reads 1)
    // Magnitudes of the newest 512 samples after the gain, scaled as the audio layer's FFT
    // request (a full-scale sine on a bin reads 0.25): what the music mode's picture reads.
    std::array<float, LiveFftBins> magnitudes{};
    float gain = 1;        // the linear gain applied
    bool onset = false;    // a sudden rise anywhere in the spectrum
    bool lowOnset = false; // ... in the bass
    bool beat = false;     // a beat: a bass onset at least a short beat after the last
    double tempoBpm = 0;   // from the recent beats; 0 while unknown
};

struct AnalysisSettings
{
    static constexpr int MaxDelayMs = 2000;
    static constexpr double MinGainDb = -20;
    static constexpr double MaxGainDb = 40;

    int rate = 44100;
    int channels = 2;
    bool autoGain = true;
    double gainDb = 0;          // the fixed gain when autoGain is off
    double autoGainSeconds = 4; // how far back the loudness is measured
    int delayMs = 0;
};

class LiveAnalyser
{
public:
    explicit LiveAnalyser(const AnalysisSettings& settings);
    ~LiveAnalyser();
    LiveAnalyser(const LiveAnalyser&) = delete;
    LiveAnalyser& operator=(const LiveAnalyser&) = delete;

    // Out-of-range values are clamped.
    void setGain(bool autoGain, double gainDb);
    void setDelayMs(int delayMs);
    const AnalysisSettings& settings() const { return m_settings; }

    // Analyses one block of interleaved samples (full scale 1.0) and returns the frames the
    // delay now lets out, oldest first: with no delay, exactly this block's frame.
    std::vector<AnalysisFrame> feed(const float* samples, int frames);
    // The same for 16-bit samples, as the audio layer hands them out by default.
    std::vector<AnalysisFrame> feed(const std::int16_t* samples, int frames);

    // Frames waiting in the delay line; bounded by the longest delay.
    std::size_t pending() const { return m_delayed.size(); }

private:
    AnalysisFrame analyse(const float* samples, int frames);
    float currentGain() const;

    AnalysisSettings m_settings;
    kiss_fftr_cfg m_fft = nullptr;
    std::array<float, LiveFftSize> m_window{};
    std::array<float, LiveFftSize> m_mono{}; // the newest samples, oldest first
    std::array<float, LiveFftBins> m_previous{};
    std::vector<float> m_converted;
    std::int64_t m_blocks = 0;
    std::int64_t m_frames = 0;
    std::deque<std::pair<double, float>> m_peaks; // (end ms, raw peak) over autoGainSeconds
    std::deque<double> m_flux;                    // the last second's spectral rises
    std::deque<double> m_lowPower;                // the last second's bass power
    // The bass: a low-pass of the mono signal and its power over the last few of its periods.
    double m_lowPass = 0;
    double m_lowPassFactor = 0;
    std::vector<float> m_lowSquares;
    std::size_t m_lowNext = 0;
    double m_lowSum = 0;
    double m_lastOnsetMs = -1e9;
    double m_lastLowOnsetMs = -1e9;
    double m_lastBeatMs = -1e9;
    std::deque<double> m_beatTimes;
    std::deque<AnalysisFrame> m_delayed;
};

// The band a magnitude bin belongs to (bins 1..127 spread over the eight bands on a roughly
// logarithmic scale), or -1 for DC and the bins above.
int liveBandOfBin(int bin);

} // namespace effects
