// A decode-only stream: the file's samples handed to the caller as fast as it asks, for
// analysis (beats, a waveform) rather than for listening. It never touches the output.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "decoder.h"
#include "tags.h"

namespace vellmoor::audio {

// Its own lock, so a long read on one thread neither holds up the output's render nor
// another stream; the engine's lock only guards finding it.
class DecodeStream
{
public:
    // nullptr when the file cannot be opened or yields no audio at all.
    static std::unique_ptr<DecodeStream> open(const std::string& path);

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    const char* id3v1() const { return tag_ ? tag_->data() : nullptr; }

    // Up to `frames` frames of interleaved floats; fewer only at the end, 0 after it.
    int64_t read(float* out, int64_t frames);
    // The frame the next read starts with.
    int64_t position();
    // False past the end; the position is then unchanged.
    bool seek(int64_t frame);
    // Exact once a read has met the end, the file's claim before that.
    int64_t lengthFrames();

private:
    explicit DecodeStream(std::unique_ptr<Decoder> decoder);

    std::mutex mutex_;
    std::unique_ptr<Decoder> decoder_;
    const int channels_;
    const int rate_;
    std::optional<Id3v1Block> tag_;
    // Frames decoded at open to learn that the file holds audio, handed out first.
    std::vector<float> pending_;
    size_t pendingUsed_ = 0; // floats of pending_ already handed out
    int64_t position_ = 0;
    int64_t knownEnd_ = -1;
};

} // namespace vellmoor::audio
