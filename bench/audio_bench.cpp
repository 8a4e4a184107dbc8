// Audio layer figures: CPU share of playing a 3-minute mp3 while the music window's 50 ms tick
// asks for one level and one spectrum, and the time to open 3- and 60-minute mp3 files.
// The mp3 files are made with lame on first run and kept in the temp folder.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "api_internal.h"
#include "vellmoor_audio.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Processor time of the whole process, all threads together, so decoding or mixing on the layer's
// own threads counts towards the playing figure.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads a steady clock, so a change of the system time during a run cannot distort a figure.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One minute of 44.1 kHz stereo (two drifting tones and some noise) through lame. Without
// the Info header (-t), so minutes can be joined into longer files frame by frame, and a
// player cannot learn the length from a header.
bool encodeMinute(const fs::path& out)
{
    // lame reads raw samples from standard input. Rate, width, sign and byte order have to be
    // spelled out because raw data has no header, and they must match what the loop below writes.
    const std::string command = "lame --quiet -r -s 44.1 --bitwidth 16 --signed "
                                "--little-endian -m j -b 128 -t - '" +
                                out.string() + "'";
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) {
        return false;
    }
    constexpr int kRate = 44100;
    // One second of interleaved stereo, 88200 samples, left at even indices and right at odd ones.
    std::vector<int16_t> block(2 * kRate);
    // A fixed seed gives the same noise on every run. The multiplication wraps modulo 2^32, which
    // is well defined for unsigned values.
    uint32_t noise = 1;
    for (int second = 0; second < 60; ++second) {
        for (int i = 0; i < kRate; ++i) {
            const double t = static_cast<double>(second * kRate + i) / kRate;
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 lie in 0..1, so hiss stays within -0.05..0.05.
            const double hiss = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.1;
            const double a = 0.4 * std::sin(2 * std::numbers::pi * (220.0 + 5 * second) * t);
            const double b = 0.3 * std::sin(2 * std::numbers::pi * 1000.0 * t);
            // The left peak is at most 0.4 + 0.05 = 0.45 of full scale, about 14745, so the cast
            // to 16 bits cannot overflow.
            block[2 * i] = static_cast<int16_t>(32767 * (a + hiss));
            block[2 * i + 1] = static_cast<int16_t>(32767 * (b + hiss));
        }
        if (std::fwrite(block.data(), sizeof(int16_t), block.size(), pipe) != block.size()) {
            pclose(pipe);
            return false;
        }
    }
    // pclose waits for lame to finish and returns its exit status, so a missing or failing lame
    // shows up here.
    return pclose(pipe) == 0;
}

// Writes the bytes of the one-minute file over and over, which spares encoding an hour of sound. A
// file already under the final name is reused as it is.
bool joinMinutes(const fs::path& minute, int minutes, const fs::path& out)
{
    if (fs::exists(out)) {
        return true;
    }
    // Written under another name and renamed after closing, so an interrupted run leaves a .part
    // behind, which the next run overwrites, and not a short file under the final name.
    const fs::path partial = out.string() + ".part";
    {
        FILE* dst = std::fopen(partial.c_str(), "wb");
        FILE* src = std::fopen(minute.c_str(), "rb");
        if (dst == nullptr || src == nullptr) {
            return false;
        }
        // At 128 kbit/s a minute is about 0.96 MB, so it is read once and held in memory while
        // being repeated.
        std::vector<char> bytes(fs::file_size(minute));
        const bool ok = std::fread(bytes.data(), 1, bytes.size(), src) == bytes.size();
        std::fclose(src);
        for (int m = 0; ok && m < minutes; ++m) {
            std::fwrite(bytes.data(), 1, bytes.size(), dst);
        }
        std::fclose(dst);
        if (!ok) {
            return false;
        }
    }
    fs::rename(partial, out);
    return true;
}

struct OpenTime
{
    // In seconds; the high start value makes the first run replace it.
    double best = 1e9;
    double worst = 0.0;
};

OpenTime timeOpen(const fs::path& file, int runs)
{
    OpenTime t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const VA_HSTREAM h = BASS_StreamCreateFile(0, file.c_str(), 0, 0, 0);
        // Taken before the check and the free, so only the open call is timed.
        const double took = secondsSince(start);
        if (h == 0) {
            std::fprintf(stderr, "cannot open %s\n", file.c_str());
            std::exit(1);
        }
        BASS_StreamFree(h);
        t.best = std::min(t.best, took);
        t.worst = std::max(t.worst, took);
    }
    return t;
}

} // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / "vellmoor-audio-bench";
    fs::create_directories(dir);
    const fs::path minute = dir / "minute.mp3";
    // The minute is encoded only when it is not there yet; both longer files are built from it.
    if (!fs::exists(minute) && !encodeMinute(minute)) {
        std::fprintf(stderr, "lame failed; is it installed?\n");
        return 1;
    }
    const fs::path three = dir / "3min.mp3";
    const fs::path sixty = dir / "60min.mp3";
    if (!joinMinutes(minute, 3, three) || !joinMinutes(minute, 60, sixty)) {
        std::fprintf(stderr, "cannot write the test files in %s\n", dir.c_str());
        return 1;
    }

    if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
        std::fprintf(stderr, "BASS_Init failed\n");
        return 1;
    }
    // The playing figures include the cost of whichever output is in use, so they compare only
    // between runs with the same one.
    std::printf("output: %s\n", vellmoor::audio::usingSilentSink() ? "silent sink" : "SDL device");

    const OpenTime open3 = timeOpen(three, 5);
    const OpenTime open60 = timeOpen(sixty, 5);
    std::printf("open 3-min mp3  (%5.1f MB): best %7.2f ms, worst %7.2f ms\n",
                static_cast<double>(fs::file_size(three)) / 1e6, open3.best * 1e3,
                open3.worst * 1e3);
    std::printf("open 60-min mp3 (%5.1f MB): best %7.2f ms, worst %7.2f ms\n",
                static_cast<double>(fs::file_size(sixty)) / 1e6, open60.best * 1e3,
                open60.worst * 1e3);

    const VA_HSTREAM h = BASS_StreamCreateFile(0, three.c_str(), 0, 0, 0);
    BASS_ChannelPlay(h, 1);
    // Gives playback time to get going, so its start-up work falls before the first readings of
    // the counters.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    constexpr double kMeasureSeconds = 10.0;
    const auto tick = std::chrono::milliseconds(50);
    float bins[512];
    int failures = 0;
    int ticks = 0;
    double callSeconds = 0.0;
    const double heardStart = vellmoor::audio::probeStream(h).heardFrame;
    const double cpuStart = cpuSeconds();
    const auto wallStart = Clock::now();
    VA_DWORD lastLevel = 0;
    // Ticks are planned from the start time and not from the end of the previous calls, so a late
    // tick does not push back the ones after it. Ten seconds hold about 200 ticks.
    auto next = wallStart;
    while (secondsSince(wallStart) < kMeasureSeconds) {
        next += tick;
        std::this_thread::sleep_until(next);
        const auto callStart = Clock::now();
        lastLevel = BASS_ChannelGetLevel(h);
        // The comparison adds 1 for a failed call, so one tick can add up to 2.
        failures += lastLevel == VELLMOOR_AUDIO_ERROR;
        failures +=
            BASS_ChannelGetData(h, bins, VELLMOOR_AUDIO_DATA_FFT512) == VELLMOOR_AUDIO_ERROR;
        callSeconds += secondsSince(callStart);
        ++ticks;
    }
    // Read straight after the loop, before any printing, so the report is not part of the measured
    // cost.
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = secondsSince(wallStart);
    const auto probe = vellmoor::audio::probeStream(h);

    std::printf("play 3-min mp3 for %.1f s with a level + FFT call every 50 ms (%d ticks):\n", wall,
                ticks);
    // CPU over wall time: 0.05 s used in 10 s would print as 0.50 % of one core. With several busy
    // threads it could pass 100 %.
    std::printf("  CPU %.3f s = %.2f %% of one core; level+FFT per tick %.1f us; failed calls %d\n",
                cpu, 100.0 * cpu / wall, 1e6 * callSeconds / ticks, failures);
    // The advance in heard frames over the rate gives seconds, which should stay close to the wall
    // time if playback kept up. The level packs left into the low 16 bits and right into the high
    // 16.
    std::printf("  heard position advanced %.3f s in %.3f s; last level left %u right %u\n",
                (probe.heardFrame - heardStart) / probe.rate, wall, lastLevel & 0xFFFFu,
                lastLevel >> 16);
    BASS_StreamFree(h);
    BASS_Free();
    // Only failed calls make the run fail; slow figures are just printed.
    return failures == 0 ? 0 : 1;
}
