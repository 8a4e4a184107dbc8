// Reading a sound file for analysis through the audio layer's decode streams, widget-free:
// mono samples in bounded chunks (with progress and a way to cancel, for a background
// thread), the peak envelope a waveform is drawn from, and both with the beats in one pass.
//
// The layer must be loaded and started (AudioLib::LoadAudioLibrary, BASS_Init) by the
// caller; these functions may then run on any thread, beside the layer's other users.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BeatDetect.h"

namespace vellmoor::beats {

enum class DecodeStatus
{
    Ok,
    NoLayer,    // no layer loaded, or one without decode streams
    Unreadable, // the layer cannot open the file or finds no sound in it
    Cancelled,
};

// 0..1, from the decoder's idea of the length; called between chunks.
using ProgressFn = std::function<void(double)>;
// One block of mono samples (all channels averaged), in order, at most a chunk long.
using MonoChunkFn = std::function<void(const float* samples, size_t count)>;

struct DecodeControl
{
    ProgressFn progress;                     // may be empty
    const std::atomic<bool>* cancel = nullptr; // checked between chunks; may be null
};

// Feeds the whole file to `chunk`. path is in the file system's encoding. On Ok, *rate (when
// given) is the sound's sample rate; it is also set before the first chunk.
DecodeStatus decodeMonoChunks(const std::string& path, const MonoChunkFn& chunk, int* rate,
                              const DecodeControl& control = {});

struct MonoSound
{
    DecodeStatus status = DecodeStatus::NoLayer;
    int rate = 0;
    std::vector<float> samples;
};

// The whole file as mono floats at its own rate (4 bytes per second per hertz: a 10-minute
// song at 44.1 kHz takes about 106 MB).
MonoSound decodeMono(const std::string& path, const DecodeControl& control = {});

struct PeakPair
{
    float min = 0.0f;
    float max = 0.0f;
};

// min/max of each block of blockSize samples (the last one may be shorter), built from
// chunks of any size.
class PeakEnvelope
{
public:
    explicit PeakEnvelope(size_t blockSize);
    void add(const float* samples, size_t count);
    // The envelope so far, a partial last block included.
    std::vector<PeakPair> peaks() const;
    size_t blockSize() const { return block_; }

private:
    size_t block_;
    std::vector<PeakPair> done_;
    PeakPair open_;
    size_t inOpen_ = 0;
};

std::vector<PeakPair> peakEnvelope(const float* samples, size_t count, size_t blockSize);

struct SoundAnalysis
{
    DecodeStatus status = DecodeStatus::NoLayer;
    int rate = 0;
    int64_t frames = 0;            // the sound's length in samples per channel
    size_t peakBlock = 0;          // samples per peak pair
    std::vector<PeakPair> peaks;   // the waveform
    BeatResult beats;
};

// One decode for the waveform and the beats. peakBlockSeconds picks the envelope's block
// (e.g. 0.005 s; at least one sample).
SoundAnalysis analyseSound(const std::string& path, double peakBlockSeconds,
                           const DecodeControl& control = {});

} // namespace vellmoor::beats
