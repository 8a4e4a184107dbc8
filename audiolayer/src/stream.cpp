#include "stream.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "heard.h"

namespace vellmoor::audio {

namespace {

constexpr int64_t kDecodeChunkFrames = 4096;
// The decoder looks for room this often; a second of audio ahead makes that plenty.
constexpr auto kDecodePoll = std::chrono::milliseconds(20);

} // namespace

std::unique_ptr<Stream> Stream::open(const std::string& path, std::mutex& lock, int outputRate)
{
    auto decoder = Decoder::open(path);
    if (!decoder) {
        return nullptr;
    }
    std::unique_ptr<Stream> stream(new Stream(std::move(decoder), lock, outputRate));
    std::vector<float> chunk(static_cast<size_t>(kDecodeChunkFrames * stream->channels_));
    const int64_t got = stream->decoder_->read(chunk.data(), kDecodeChunkFrames);
    if (got == 0) {
        return nullptr;
    }
    stream->fifo_.write(chunk.data(), got);
    stream->decoded_ = got;
    stream->decoderAt_ = got;
    if (got < kDecodeChunkFrames) {
        stream->knownEnd_ = got;
    }
    stream->tag_ = readId3v1(path);
    stream->thread_ = std::thread([s = stream.get()] { s->decodeLoop(); });
    return stream;
}

Stream::Stream(std::unique_ptr<Decoder> decoder, std::mutex& lock, int outputRate)
    : decoder_(std::move(decoder)), lock_(lock), channels_(decoder_->channels()),
      rate_(decoder_->rate()), ratio_(static_cast<double>(rate_) / outputRate)
{
    fifo_.reset(channels_, std::max<int>(rate_, 2 * kDecodeChunkFrames));
    // About a second of played audio, enough for any meter window behind the device latency.
    history_.reset(channels_, std::max(rate_, 8192));
}

Stream::~Stream()
{
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Stream::decodeLoop()
{
    std::vector<float> chunk(static_cast<size_t>(kDecodeChunkFrames * channels_));
    uint64_t generation = 0;
    std::unique_lock lock(lock_);
    while (!quit_) {
        if (generation != generation_) {
            const uint64_t wanted = generation_;
            const int64_t target = startFrame_;
            lock.unlock();
            const bool there = decoder_->seek(target);
            lock.lock();
            generation = wanted;
            eof_ = !there;
            decoderAt_ = target;
            continue;
        }
        if (eof_ || fifo_.space() < kDecodeChunkFrames) {
            wake_.wait_for(lock, kDecodePoll);
            continue;
        }
        lock.unlock();
        const int64_t got = decoder_->read(chunk.data(), kDecodeChunkFrames);
        lock.lock();
        if (generation != generation_) {
            continue; // decoded for a position that was abandoned meanwhile
        }
        if (got == 0) {
            eof_ = true;
            knownEnd_ = decoderAt_;
        } else {
            fifo_.write(chunk.data(), got);
            decoded_ += got;
            decoderAt_ += got;
        }
    }
}

void Stream::resetPositionLocked(int64_t nextDeviceFrame)
{
    moveToLocked(0, nextDeviceFrame);
}

void Stream::moveToLocked(int64_t frame, int64_t nextDeviceFrame)
{
    // The fifo can be kept only when it still holds the file from its first frame on.
    if (frame != 0 || !untouched_) {
        ++generation_;
        startFrame_ = frame;
        fifo_.clear();
        eof_ = false;
        decoded_ = 0;
        untouched_ = frame == 0;
        wake_.notify_all();
    }
    drained_ = false;
    aLoaded_ = false;
    bLoaded_ = false;
    bIsEnd_ = false;
    aIndex_ = frame;
    frac_ = 0.0;
    const auto at = static_cast<double>(frame);
    anchorDevice_ = nextDeviceFrame;
    anchorFile_ = at;
    stoppedAt_ = at;
    floor_ = at;
    history_.clear(frame);
}

bool Stream::seekLocked(int64_t frame, int64_t nextDeviceFrame)
{
    const int64_t length = lengthFramesLocked();
    if (frame < 0 || (length > 0 && frame > length)) {
        return false;
    }
    moveToLocked(frame, nextDeviceFrame);
    return true;
}

int64_t Stream::lengthFramesLocked() const
{
    return knownEnd_ >= 0 ? knownEnd_ : decoder_->claimedFrames();
}

void Stream::playLocked(bool restart, int64_t nextDeviceFrame)
{
    if (restart || drained_) {
        resetPositionLocked(nextDeviceFrame);
    } else if (!playing_) {
        // Resuming: the position carries on from the next render.
        anchorDevice_ = nextDeviceFrame;
        anchorFile_ = static_cast<double>(aIndex_) + frac_;
        floor_ = stoppedAt_;
    }
    playing_ = true;
}

bool Stream::loadALocked()
{
    if (!fifo_.pop(a_.data())) {
        drained_ = eof_;
        return false;
    }
    untouched_ = false;
    history_.push(a_.data());
    aLoaded_ = true;
    return true;
}

bool Stream::loadBLocked()
{
    if (fifo_.pop(b_.data())) {
        bIsEnd_ = false;
    } else if (eof_) {
        b_.fill(0.0f);
        bIsEnd_ = true;
    } else {
        return false; // the decoder has fallen behind
    }
    bLoaded_ = true;
    return true;
}

void Stream::renderLocked(float* out, int frames, int64_t firstFrame)
{
    if (!playing_ || drained_) {
        return;
    }
    const int right = channels_ > 1 ? 1 : 0;
    int i = 0;
    for (; i < frames; ++i) {
        if (!aLoaded_ && !loadALocked()) {
            break;
        }
        bool stalled = false;
        while (frac_ >= 1.0) {
            if (!bLoaded_ && !loadBLocked()) {
                stalled = true;
                break;
            }
            if (bIsEnd_) {
                drained_ = true;
                anchorDevice_ = firstFrame + i;
                anchorFile_ = static_cast<double>(aIndex_ + 1);
                return;
            }
            a_ = b_;
            ++aIndex_;
            history_.push(a_.data());
            bLoaded_ = false;
            frac_ -= 1.0;
        }
        if (stalled || (!bLoaded_ && !loadBLocked())) {
            break;
        }
        const float t = static_cast<float>(frac_);
        out[2 * i] += a_[0] + (b_[0] - a_[0]) * t;
        out[2 * i + 1] += a_[right] + (b_[right] - a_[right]) * t;
        frac_ += ratio_;
    }
    anchorDevice_ = firstFrame + i;
    anchorFile_ = static_cast<double>(aIndex_) + frac_;
}

void Stream::stopLocked(int64_t heardDevice)
{
    if (playing_) {
        stoppedAt_ = heardFrameLocked(heardDevice);
        playing_ = false;
    }
}

void Stream::settleLocked(int64_t oldestHeldDeviceFrame)
{
    if (playing_ && drained_ && anchorDevice_ <= oldestHeldDeviceFrame) {
        playing_ = false;
    }
}

double Stream::heardFrameLocked(int64_t heardDevice) const
{
    if (!playing_ && !drained_) {
        return stoppedAt_;
    }
    const double heard = heardStreamFrame(anchorFile_, anchorDevice_, heardDevice, ratio_);
    // Past the anchor only sound that was never rendered (an underrun or the end) would play.
    return std::max(std::min(heard, anchorFile_), floor_);
}

bool Stream::audibleLocked(int64_t heardDevice) const
{
    return playing_ && !(drained_ && heardDevice >= anchorDevice_);
}

} // namespace vellmoor::audio
