// Live sound's cost: the analysis and each live effect over a minute of made-up music in
// 512-frame blocks, as the Live sound window runs them, and the share of one core that takes
// at 44.1 kHz. Also the memory the analysis holds with the longest delay.
#include "LiveRender.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main()
{
    using namespace effects;
    constexpr int Rate = 44100;
    constexpr int Channels = 2;
    constexpr double Seconds = 60;
    std::vector<float> sound(static_cast<std::size_t>(Rate * Seconds) * Channels);
    for (std::size_t n = 0; n < sound.size() / Channels; ++n) {
        const double t = static_cast<double>(n) / Rate;
        const double kick =
            std::fmod(t, 0.5) < 0.06 ? 0.8 * std::sin(2 * std::numbers::pi * 55 * t) : 0;
        const double v = kick + 0.1 * std::sin(2 * std::numbers::pi * 440 * t) +
                         0.05 * std::sin(2 * std::numbers::pi * 3100 * t);
        for (int c = 0; c < Channels; ++c)
            sound[n * Channels + c] = static_cast<float>(v);
    }
    const double blockMs = 1000.0 * LiveBlockFrames / Rate;
    std::printf("Live sound: %g s of stereo 44.1 kHz in %d-frame blocks (%.1f ms each)\n\n",
                Seconds, LiveBlockFrames, blockMs);
    std::printf("%-16s %12s %12s %14s\n", "effect", "us/block", "frames", "% of a core");
    for (const LiveEffect* effect : liveEffects()) {
        AnalysisSettings settings;
        settings.rate = Rate;
        settings.channels = Channels;
        settings.delayMs = AnalysisSettings::MaxDelayMs;
        LiveRenderer renderer(*effect, Params::defaults(*effect), settings);
        std::size_t frames = 0;
        const auto start = std::chrono::steady_clock::now();
        // Chunks of 441 frames, as a capture of 10 ms hands them over.
        for (std::size_t at = 0; at < sound.size(); at += 441 * Channels) {
            const auto n = std::min<std::size_t>(441, (sound.size() - at) / Channels);
            frames += renderer.feed(sound.data() + at, static_cast<int>(n)).size();
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        const double blocks = static_cast<double>(sound.size() / Channels / LiveBlockFrames);
        std::printf("%-16s %12.1f %12zu %13.2f%%\n", qPrintable(effect->title()), us / blocks,
                    frames, 100.0 * (us / blocks) / (blockMs * 1000.0));
        if (effect == liveEffects().front())
            std::printf("%-16s %12s %12zu\n", "(delay line)", "frames held",
                        renderer.analyser().pending());
    }
    std::printf("\nGoal: under 5 %% of a core for the analysis and effect.\n");
    return 0;
}
