// .fseq import: a 10-minute show at 40 frames per second (24000 steps of 25 ms) for an RGB
// cube (1536 channels), zstd-compressed as xLights writes it by default, read through the
// channel map. Prints the file's size and the median read time of five (goal: under 1 s),
// with the uncompressed file and the export beside it.
//   ./bin/fseq_bench [MINUTES]
#include "FseqFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

double medianMs(auto&& action)
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        action();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

} // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 60) : 10;
    const int steps = minutes * 60 * 40;
    // A moving picture: a plane sweeping through the cube with some sparkle, so that
    // neighbouring steps differ as in a real show and compression has work to do.
    std::mt19937 random(7);
    std::vector<Frame> frames;
    frames.reserve(static_cast<std::size_t>(steps));
    for (int s = 0; s < steps; ++s) {
        Frame f;
        f.durationMs = 25;
        for (int i = 0; i < CubeBytes; ++i)
            f.cube[static_cast<std::size_t>(i)] =
                (i / 64 == s / 4 % 8) || random() % 16 == 0 ? 1 : 0;
        frames.push_back(f);
    }
    const Sequence sequence(std::move(frames));
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    rgb.setOrderText("fbl-YXz");

    QByteArray packed, plain;
    const double exportMs = medianMs(
        [&] { packed = FseqFormat::toBytes(sequence, 1, FseqOptions{.zstd = true, .map = rgb}); });
    plain = FseqFormat::toBytes(sequence, 1, FseqOptions{.map = rgb});
    auto read = [&](const QByteArray& file) {
        const Sequence s =
            FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                  static_cast<std::size_t>(file.size()), rgb);
        if (s.count() != steps)
            std::fprintf(stderr, "read back %d frames, not %d\n", s.count(), steps);
    };
    const double packedMs = medianMs([&] { read(packed); });
    const double plainMs = medianMs([&] { read(plain); });

    std::printf("fseq import, %d min at 40 fps: %d steps of %d channels (RGB, snaking order)\n",
                minutes, steps, rgb.channelCount());
    std::printf("  zstd file     %8.1f MiB   read %7.1f ms (median of 5; goal < 1000 ms)\n",
                packed.size() / 1048576.0, packedMs);
    std::printf("  uncompressed  %8.1f MiB   read %7.1f ms\n", plain.size() / 1048576.0, plainMs);
    std::printf("  zstd export   %7.1f ms\n", exportMs);
    return 0;
}
