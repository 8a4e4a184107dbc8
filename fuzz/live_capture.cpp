// Captured sound on its way from the device to the live effects: the device's blocks (any
// bytes, read as float samples: NaNs, infinities, values past full scale) are converted to
// the recording's format, queued in the bounded buffer a pulling program reads from, pulled
// in uneven amounts and drawn by a live effect. The first bytes pick the format (16-bit or
// float), the channel count, the rate, the buffer's size and the effect. The queue must stay
// bounded and account for every byte; the analysis must stay finite and in range.
#include "FuzzSupport.h"

#include "LiveRender.h"
#include "capture_buffer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool unit(float v)
{
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

void checkFrame(const effects::LiveFrame& f)
{
    const effects::AnalysisFrame& a = f.analysis;
    FUZZ_CHECK(unit(a.rawLevel));
    FUZZ_CHECK(unit(a.level));
    for (float b : a.bands)
        FUZZ_CHECK(unit(b));
    for (float m : a.magnitudes)
        FUZZ_CHECK(std::isfinite(m) && m >= 0.0f);
    FUZZ_CHECK(std::isfinite(a.gain) && a.gain > 0.0f);
    FUZZ_CHECK(std::isfinite(a.tempoBpm) && a.tempoBpm >= 0);
    for (auto v : f.cube)
        FUZZ_CHECK(v <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    static constexpr std::array<int, 5> Rates{8000, 22050, 44100, 48000, 96000};
    const bool asFloat = (data[0] & 1) != 0;
    const int channels = (data[0] >> 1) % 8 + 1;
    const int rate = Rates[data[1] % Rates.size()];
    const std::size_t sampleBytes = asFloat ? sizeof(float) : sizeof(std::int16_t);
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channels);
    // Small enough that the fuzzer reaches the drops.
    const std::size_t capacity = (data[2] % 64 + 1) * frameBytes * 16;
    const auto& list = effects::liveEffects();
    const effects::LiveEffect& effect = *list[data[3] % list.size()];

    vellmoor::audio::DropOldestBuffer pending;
    pending.reset(capacity, frameBytes);
    effects::AnalysisSettings settings;
    settings.rate = rate;
    settings.channels = channels;
    settings.autoGain = (data[3] & 0x80) == 0;
    settings.gainDb = 40;
    effects::LiveRenderer renderer(effect, effects::Params::defaults(effect), settings);

    std::uint64_t written = 0;
    std::uint64_t read = 0;
    std::vector<float> block;
    std::vector<std::int16_t> converted;
    std::vector<std::uint8_t> pulled;
    std::vector<float> samples;
    fuzz::Pieces pieces(data + 4, size - 4, 4096);
    while (!pieces.done()) {
        const std::span<const std::uint8_t> piece = pieces.next();
        if (piece.empty())
            break;
        if ((piece[0] & 1) != 0) {
            // The device's block: whole float frames, as SDL hands them.
            const std::size_t frames = (piece.size() - 1) / (sizeof(float) * channels);
            block.resize(frames * static_cast<std::size_t>(channels));
            std::memcpy(block.data(), piece.data() + 1, block.size() * sizeof(float));
            const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
            std::size_t length = block.size() * sizeof(float);
            if (!asFloat) {
                converted.resize(block.size());
                vellmoor::audio::floatToInt16(block.data(), block.size(), converted.data());
                bytes = reinterpret_cast<const std::uint8_t*>(converted.data());
                length = converted.size() * sizeof(std::int16_t);
            }
            pending.write(bytes, length);
            written += length;
            FUZZ_CHECK(pending.size() <= pending.capacity());
            FUZZ_CHECK(pending.size() % frameBytes == 0);
        } else {
            // The program pulls what it asks for, whole frames only.
            const std::size_t wanted = piece.size() * 7;
            pulled.resize(wanted);
            const std::size_t got = pending.read(pulled.data(), wanted);
            FUZZ_CHECK(got <= wanted && got % frameBytes == 0);
            read += got;
            const std::size_t count = got / sampleBytes;
            samples.resize(count);
            if (asFloat) {
                std::memcpy(samples.data(), pulled.data(), got);
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    std::int16_t s = 0;
                    std::memcpy(&s, pulled.data() + i * sizeof s, sizeof s);
                    samples[i] = s / 32768.0f;
                }
            }
            const int frames = static_cast<int>(count) / channels;
            for (const effects::LiveFrame& f : renderer.feed(samples.data(), frames))
                checkFrame(f);
            FUZZ_CHECK(renderer.waiting() <
                       static_cast<std::size_t>(effects::LiveBlockFrames * channels));
        }
        FUZZ_CHECK(written == read + pending.droppedBytes() + pending.size());
    }
    return 0;
}
