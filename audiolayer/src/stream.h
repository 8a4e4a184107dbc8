// One open sound file: a decoder thread that keeps a second of audio ready ahead of playback,
// the play position, and the history of what has been played.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "decoder.h"
#include "fifo.h"
#include "history.h"
#include "tags.h"

namespace vellmoor::audio {

// Methods named ...Locked expect the caller to hold the lock given at open; the decoder thread
// takes the same lock only for short bookkeeping, never while decoding.
class Stream
{
public:
    // nullptr when the file cannot be opened or yields no audio at all. Only the first chunk
    // is decoded here; the rest follows on the stream's own thread.
    static std::unique_ptr<Stream> open(const std::string& path, std::mutex& lock, int outputRate);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    const char* id3v1() const { return tag_ ? tag_->data() : nullptr; }

    // restart: from the first frame; otherwise resume where it stopped (from the start if it
    // ran to the end). nextDeviceFrame is the device frame the next render begins with.
    void playLocked(bool restart, int64_t nextDeviceFrame);
    // The position freezes at what is heard now.
    void stopLocked(int64_t heardDevice);
    // Moves to file frame `frame`, playing or not; a playing stream goes on from there with
    // the render that begins at nextDeviceFrame. False (and nothing changes) past the end.
    bool seekLocked(int64_t frame, int64_t nextDeviceFrame);

    // Adds this stream's sound to `frames` stereo frames that start at device frame firstFrame.
    void renderLocked(float* out, int frames, int64_t firstFrame);
    // Ends playback once its last frame has left the device.
    void settleLocked(int64_t oldestHeldDeviceFrame);

    // File position (frames, fractional) sounding at device frame heardDevice.
    double heardFrameLocked(int64_t heardDevice) const;
    // Playing, and its last frame not yet heard.
    bool audibleLocked(int64_t heardDevice) const;
    const HistoryRing& historyLocked() const { return history_; }
    int64_t decodedFramesLocked() const { return decoded_; }
    // Exact once the decoder has met the end, the file's claim before that.
    int64_t lengthFramesLocked() const;

private:
    Stream(std::unique_ptr<Decoder> decoder, std::mutex& lock, int outputRate);
    void decodeLoop();
    void resetPositionLocked(int64_t nextDeviceFrame);
    void moveToLocked(int64_t frame, int64_t nextDeviceFrame);
    bool loadALocked();
    bool loadBLocked();

    std::unique_ptr<Decoder> decoder_;
    std::mutex& lock_;
    std::condition_variable wake_;
    std::thread thread_;
    std::optional<Id3v1Block> tag_;
    const int channels_;
    const int rate_;
    const double ratio_; // file frames per device frame

    // Shared with the decoder thread.
    FrameFifo fifo_;
    uint64_t generation_ = 0; // bumped to make the decoder start over from startFrame_
    int64_t startFrame_ = 0;
    bool eof_ = false;
    bool quit_ = false;
    int64_t decoded_ = 0;
    int64_t decoderAt_ = 0; // the frame the decoder reads next
    int64_t knownEnd_ = -1; // the frame count, once a read has met the end

    // Play position: output interpolates between frame a (number aIndex_) and frame b.
    bool playing_ = false;
    double stoppedAt_ = 0.0;
    // The heard position never reads less while sound from before a seek or a start is
    // still on its way out of the device.
    double floor_ = 0.0;
    bool drained_ = false;
    bool untouched_ = true; // fifo still starts at frame 0
    bool aLoaded_ = false;
    bool bLoaded_ = false;
    bool bIsEnd_ = false;
    std::array<float, kMaxChannels> a_{};
    std::array<float, kMaxChannels> b_{};
    int64_t aIndex_ = 0;
    double frac_ = 0.0;
    int64_t anchorDevice_ = 0;
    double anchorFile_ = 0.0;
    HistoryRing history_;
};

} // namespace vellmoor::audio
