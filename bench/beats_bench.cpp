// Beat analysis figures: a 5-minute mp3 (a click track at 128 BPM under steady noise; sox
// makes the wav, as sox here cannot write mp3, and lame encodes it) decoded through the audio
// layer's decode stream, then analysed. Decode and analysis are timed separately; the goal for
// the analysis is under 1 s. Also the resident memory the whole took at its peak.
#include <sys/resource.h>
#include <time.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "AudioLibrary.h"
#include "BeatDetect.h"
#include "SoundAnalysis.h"
#include "SoxTracks.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// This thread's processor time: on a machine shared with other work the wall clock also
// counts the time others had the processor.
double cpuSeconds()
{
    // Work done on other threads is not in this figure, so it covers just what the calling thread
    // spends in decoding and analysis.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double loadAverage()
{
    double load = 0.0;
    // getloadavg returns how many values it filled in; -1 in the report means the load could not
    // be read.
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

} // namespace

int main()
{
    using namespace vellmoor::beats;
    if (!testing::haveProgram("sox") || !testing::haveProgram("lame")) {
        std::fprintf(stderr, "beats_bench needs sox and lame (scripts/install-deps.sh)\n");
        return 1;
    }
    constexpr double kBpm = 128.0;
    // 640 beats * 60 / 128 BPM = 300 s.
    constexpr int kBeats = 640; // 5 minutes
    // Seconds before the first click. Click k is expected at 0.37 + k * 0.46875 s, which the
    // accuracy check further down relies on.
    constexpr double kLead = 0.37;
    std::printf("making a 5-minute mp3 (click track at %.0f BPM under noise) ...\n", kBpm);
    const auto madeAt = Clock::now();
    const std::string mp3 = testing::clickTrack("five-minutes.mp3", kBpm, kBeats, kLead, 2, 0.1);
    std::printf("  made in %.1f s\n", secondsSince(madeAt));

    // The order matters: the layer has to be loaded before it can be asked for its decode calls or
    // started.
    if (!AudioLib::LoadAudioLibrary(REAL_LAYER_PATH) || !AudioLib::HasSoundLaneCalls() ||
        !AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "the audio layer %s cannot be started\n", REAL_LAYER_PATH);
        return 1;
    }

    const auto decodeAt = Clock::now();
    const double decodeCpuAt = cpuSeconds();
    // Holds the whole song as floats, unlike analyseSound, so the peak memory printed at the end
    // includes that copy.
    const MonoSound sound = decodeMono(mp3);
    const double decodeSeconds = secondsSince(decodeAt);
    const double decodeCpu = cpuSeconds() - decodeCpuAt;
    if (sound.status != DecodeStatus::Ok) {
        std::fprintf(stderr, "decoding failed\n");
        return 1;
    }
    const double audioSeconds = static_cast<double>(sound.samples.size()) / sound.rate;

    std::vector<double> runs;
    std::vector<double> cpuRuns;
    BeatResult result;
    // Each run analyses the same samples; the result kept is that of the last one.
    for (int i = 0; i < 3; ++i) {
        const auto at = Clock::now();
        const double cpuAt = cpuSeconds();
        result = detectBeats(sound.samples.data(), sound.samples.size(), sound.rate);
        runs.push_back(secondsSince(at));
        cpuRuns.push_back(cpuSeconds() - cpuAt);
    }
    // Wall and processor times are sorted apart, so the two medians may come from different runs.
    std::sort(runs.begin(), runs.end());
    std::sort(cpuRuns.begin(), cpuRuns.end());

    const auto envelopeAt = Clock::now();
    // Integer division: at 44100 Hz a block is 220 samples, just under 5 ms.
    const auto peaks = peakEnvelope(sound.samples.data(), sound.samples.size(),
                                    static_cast<size_t>(sound.rate / 200));
    const double envelopeSeconds = secondsSince(envelopeAt);

    double worstMs = 0.0;
    for (const double b : result.beatsMs) {
        // Finds the click nearest to the beat. A beat at 850 ms gives 0.48 * 128 / 60 = 1.02, so
        // click 1 at 838.75 ms, and the beat is 11.25 ms off. Clicks that no beat was found for do
        // not show here, so worstMs has to be read beside the beat count.
        const double k = std::round((b / 1000.0 - kLead) * kBpm / 60.0);
        worstMs = std::max(worstMs, std::abs(b - 1000.0 * (kLead + k * 60.0 / kBpm)));
    }
    rusage usage{};
    // The high-water mark of this process alone; child processes are not counted under
    // RUSAGE_SELF.
    getrusage(RUSAGE_SELF, &usage);

    std::printf("sound: %.1f s at %d Hz, %zu mono samples (%.0f MB as floats)\n", audioSeconds,
                sound.rate, sound.samples.size(),
                static_cast<double>(sound.samples.size() * sizeof(float)) / 1e6);
    std::printf("load average while measuring: %.1f on %ld processors\n", loadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    // The speed is the song's length over wall time: 300 s decoded in 3 s prints as 100x.
    std::printf("decode (mp3 through the layer's decode stream, to mono): %.3f s wall, %.3f s "
                "processor (%.0fx real time)\n",
                decodeSeconds, decodeCpu, audioSeconds / decodeSeconds);
    // Index 1 is the middle of the three sorted runs. The goal is judged on processor time, so
    // other load on the machine weighs less, and missing it does not change the exit code.
    std::printf("analysis (onsets, tempo, beats), median of 3: %.3f s wall, %.3f s processor "
                "[goal < 1 s: %s]\n",
                runs[1], cpuRuns[1], cpuRuns[1] < 1.0 ? "met" : "NOT met");
    std::printf("peak envelope (5 ms blocks, %zu pairs): %.3f s\n", peaks.size(), envelopeSeconds);
    std::printf("result: %s, %.2f BPM, %zu beats of %d clicks, %zu onsets, worst beat %.1f ms "
                "off its click\n",
                result.confident ? "confident" : "NOT confident", result.bpm,
                result.beatsMs.size(), kBeats, result.onsetsMs.size(), worstMs);
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 makes megabytes.
    std::printf("peak resident memory: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    AudioLib::UnloadAudioLibrary();
    return 0;
}
