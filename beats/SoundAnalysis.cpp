/*
 * Pulls a sound file through a decode stream chunk by chunk, mixes each chunk to mono and hands it
 * to a callback. One caller simply collects the samples; the other feeds each chunk to a peak
 * envelope and a decimator together, then looks for beats once the stream has ended. The status of
 * the decode decides whether any result is filled in. Chunks already delivered before a failure or
 * a cancel are left to the callback's owner to discard.
 */
#include "SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "AudioLibrary.h"

namespace vellmoor::beats {

namespace {

// Frames asked of the layer at once: small enough that another thread's call into the layer
// never waits long behind a read.
constexpr size_t kChunkFrames = 4096;
// The layer hands out at most this many channels.
constexpr unsigned kMaxChannels = 8;

// Relaxed order is enough because the flag guards no other data; it only has to be noticed at some
// later chunk.
bool cancelled(const DecodeControl& control)
{
    return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
}

} // namespace

DecodeStatus decodeMonoChunks(const std::string& path, const MonoChunkFn& chunk, int* rate,
                              const DecodeControl& control)
{
    using namespace AudioLib;
    if (!HasSoundLaneCalls()) {
        return DecodeStatus::NoLayer;
    }
    const VA_HSTREAM h =
        BASS_StreamCreateFile(0, path.c_str(), 0, 0, VELLMOOR_AUDIO_STREAM_DECODE);
    if (h == 0) {
        return DecodeStatus::Unreadable;
    }
    // Frees the stream on every return below, including those for cancelling and read errors.
    struct Free
    {
        VA_HSTREAM h;
        ~Free() { AudioLib::BASS_StreamFree(h); }
    } freeOnReturn{h};
    VA_CHANNELINFO info{};
    // The channel count sizes the buffer and divides the sums below, so it must be known and above
    // 0 before any read.
    if (!BASS_ChannelGetInfo(h, &info) || info.chans == 0 || info.chans > kMaxChannels ||
        info.freq == 0) {
        return DecodeStatus::Unreadable;
    }
    // Must come before the first chunk: analyseSound's callback sizes its envelope and decimator
    // from this value.
    if (rate != nullptr) {
        *rate = static_cast<int>(info.freq);
    }
    const VA_QWORD length = BASS_ChannelGetLength(h, VELLMOOR_AUDIO_POS_BYTE);
    // Without a usable length there are no intermediate reports, just the final 1.0.
    const bool knowLength = length != VELLMOOR_AUDIO_QWORD_ERROR && length > 0;
    const size_t channels = info.chans;
    std::vector<float> interleaved(kChunkFrames * channels);
    std::vector<float> mono(kChunkFrames);
    // The request is in bytes, with the sample format added as a flag: stereo asks for 4096 * 2 *
    // 4 = 32768 bytes.
    const auto request = static_cast<VA_DWORD>(interleaved.size() * sizeof(float));
    for (;;) {
        if (cancelled(control)) {
            return DecodeStatus::Cancelled;
        }
        const VA_DWORD got =
            BASS_ChannelGetData(h, interleaved.data(), request | VELLMOOR_AUDIO_DATA_FLOAT);
        // The error value has to be ruled out before got is used as a byte count, or the loop
        // would run far past the buffers.
        if (got == VELLMOOR_AUDIO_ERROR) {
            return DecodeStatus::Unreadable;
        }
        if (got == 0) {
            break;
        }
        // Bytes to samples per channel: 32768 bytes of stereo floats are 4096 frames. The last
        // read may bring fewer.
        const size_t frames = got / sizeof(float) / channels;
        for (size_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (size_t c = 0; c < channels; ++c) {
                sum += interleaved[f * channels + c];
            }
            mono[f] = sum / static_cast<float>(channels);
        }
        chunk(mono.data(), frames);
        if (control.progress && knowLength) {
            const VA_QWORD at = BASS_ChannelGetPosition(h, VELLMOOR_AUDIO_POS_BYTE);
            // An estimated length may be short; the end is only reported once it is reached.
            control.progress(std::min(0.99, static_cast<double>(at) / static_cast<double>(length)));
        }
    }
    if (control.progress) {
        control.progress(1.0);
    }
    return DecodeStatus::Ok;
}

MonoSound decodeMono(const std::string& path, const DecodeControl& control)
{
    MonoSound sound;
    sound.status = decodeMonoChunks(
        path,
        [&](const float* samples, size_t count) {
            sound.samples.insert(sound.samples.end(), samples, samples + count);
        },
        &sound.rate, control);
    if (sound.status != DecodeStatus::Ok) {
        // A partial song is never handed out, though rate may already be set.
        sound.samples = {};
    }
    return sound;
}

// At least 1, since a block size of 0 would never equal the count in add and no block would close.
PeakEnvelope::PeakEnvelope(size_t blockSize) : block_(std::max<size_t>(blockSize, 1)) {}

void PeakEnvelope::add(const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        // The first sample seeds both ends. Starting from 0 instead would stretch a block that
        // lies wholly above or below the zero line.
        if (inOpen_ == 0) {
            open_ = {v, v};
        } else {
            open_.min = std::min(open_.min, v);
            open_.max = std::max(open_.max, v);
        }
        // The open block survives between calls, so chunk borders leave no trace. With blocks of
        // 4, chunks of 6 and 3 samples close two blocks and leave one sample open.
        if (++inOpen_ == block_) {
            done_.push_back(open_);
            inOpen_ = 0;
        }
    }
}

std::vector<PeakPair> PeakEnvelope::peaks() const
{
    // Works on a copy, so the open block is not closed and more samples can still be added.
    std::vector<PeakPair> all = done_;
    if (inOpen_ > 0) {
        all.push_back(open_);
    }
    return all;
}

std::vector<PeakPair> peakEnvelope(const float* samples, size_t count, size_t blockSize)
{
    PeakEnvelope envelope(blockSize);
    envelope.add(samples, count);
    return envelope.peaks();
}

SoundAnalysis analyseSound(const std::string& path, double peakBlockSeconds,
                           const DecodeControl& control)
{
    SoundAnalysis analysis;
    // Only the decimated sound the beats need is kept (a quarter of a 44.1 kHz song's samples),
    // as 16-bit samples in blocks, taken as the samples arrive: no copy of the song as floats
    // and no piece of memory as long as the song ever exists.
    DecimatedSamples kept;
    std::vector<float> decimated;
    std::unique_ptr<PeakEnvelope> envelope;
    std::unique_ptr<Decimator> decimator;
    int rate = 0;
    int factor = 1;
    int64_t frames = 0;
    analysis.status = decodeMonoChunks(
        path,
        [&](const float* chunk, size_t count) {
            // Built at the first chunk, because the rate is unknown until the stream is open. At
            // 48000 Hz, 0.005 s makes a block of 240 samples.
            if (!envelope) {
                const auto block = std::lround(std::max(0.0, peakBlockSeconds) * rate);
                envelope = std::make_unique<PeakEnvelope>(static_cast<size_t>(std::max(1L, block)));
                // Integer division rounds the factor down, so the decimated rate does not fall
                // below kAnalysisRateAtLeast unless the sound's own rate already does.
                factor = std::max(1, rate / kAnalysisRateAtLeast);
                decimator = std::make_unique<Decimator>(factor);
            }
            envelope->add(chunk, count);
            frames += static_cast<int64_t>(count);
            // Reused for each chunk; clearing keeps the capacity, which saves an allocation per
            // chunk.
            decimated.clear();
            decimator->push(chunk, count, decimated);
            kept.append(decimated.data(), decimated.size());
        },
        &rate, control);
    if (analysis.status != DecodeStatus::Ok) {
        return analysis;
    }
    analysis.rate = rate;
    analysis.frames = frames;
    // A file that decodes without a single chunk never builds the envelope, and peakBlock then
    // stays 0.
    if (envelope) {
        analysis.peakBlock = envelope->blockSize();
        analysis.peaks = envelope->peaks();
    }
    analysis.beats = detectBeatsDecimated(kept, rate, factor);
    return analysis;
}

} // namespace vellmoor::beats
