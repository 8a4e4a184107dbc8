/*
 * Hands out a file's samples in order, starting with a batch decoded at open to prove there is
 * audio in it. Reads empty that batch before asking the decoder for more, and a read that gets
 * nothing fixes the real end. Reading, seeking, position and length take the stream's lock, since
 * they share the decoder, the batch and the frame counter. A seek drops the batch, which holds
 * frames from the start of the file.
 */
#include "decode_stream.h"

#include <algorithm>

namespace vellmoor::audio {

namespace {

constexpr int64_t kProbeFrames = 4096;

} // namespace

std::unique_ptr<DecodeStream> DecodeStream::open(const std::string& path)
{
    auto decoder = Decoder::open(path);
    if (!decoder) {
        return nullptr;
    }
    std::unique_ptr<DecodeStream> stream(new DecodeStream(std::move(decoder)));
    auto& pending = stream->pending_;
    pending.resize(static_cast<size_t>(kProbeFrames * stream->channels_));
    const int64_t got = stream->decoder_->read(pending.data(), kProbeFrames);
    if (got == 0) {
        return nullptr;
    }
    pending.resize(static_cast<size_t>(got * stream->channels_));
    if (got < kProbeFrames) {
        stream->knownEnd_ = got;
    }
    stream->tag_ = readId3v1(path);
    return stream;
}

DecodeStream::DecodeStream(std::unique_ptr<Decoder> decoder)
    : decoder_(std::move(decoder)), channels_(decoder_->channels()), rate_(decoder_->rate())
{
}

int64_t DecodeStream::read(float* out, int64_t frames)
{
    std::lock_guard lock(mutex_);
    int64_t done = 0;
    if (pendingUsed_ < pending_.size()) {
        // pendingUsed_ counts floats, not frames: with 8192 stereo floats and 2000 used, 3096
        // frames are left.
        const int64_t available =
            static_cast<int64_t>(pending_.size() - pendingUsed_) / channels_;
        done = std::min(frames, available);
        std::copy_n(pending_.begin() + static_cast<ptrdiff_t>(pendingUsed_), done * channels_,
                    out);
        pendingUsed_ += static_cast<size_t>(done * channels_);
        if (pendingUsed_ == pending_.size()) {
            pending_ = {};
            pendingUsed_ = 0;
        }
    }
    // The decoder may return short reads before its end; only nothing at all is the end.
    while (done < frames) {
        const int64_t got = decoder_->read(out + done * channels_, frames - done);
        if (got == 0) {
            // position_ has not moved yet in this call: at 10000 with 500 frames delivered, the
            // end is 10500.
            knownEnd_ = position_ + done;
            break;
        }
        done += got;
    }
    position_ += done;
    return done;
}

int64_t DecodeStream::position()
{
    std::lock_guard lock(mutex_);
    return position_;
}

bool DecodeStream::seek(int64_t frame)
{
    std::lock_guard lock(mutex_);
    // A measured end outranks the file's claim. A length of 0 means unknown, so the range check is
    // skipped and the decoder decides.
    const int64_t length = knownEnd_ >= 0 ? knownEnd_ : decoder_->claimedFrames();
    if (frame < 0 || (length > 0 && frame > length)) {
        return false;
    }
    if (!decoder_->seek(frame)) {
        // Where the decoder stands now is unknown; start over so reads stay in step.
        pending_ = {};
        pendingUsed_ = 0;
        position_ = decoder_->seek(0) ? 0 : position_;
        return false;
    }
    pending_ = {};
    pendingUsed_ = 0;
    position_ = frame;
    return true;
}

int64_t DecodeStream::lengthFrames()
{
    std::lock_guard lock(mutex_);
    return knownEnd_ >= 0 ? knownEnd_ : decoder_->claimedFrames();
}

} // namespace vellmoor::audio
