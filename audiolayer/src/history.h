// Recently played frames and the level/mono views the meters read from them.
#pragma once

#include <cstdint>
#include <vector>

namespace vellmoor::audio {

inline constexpr int kMaxChannels = 8;

// Frames that have started to sound, addressed by their absolute frame number since the
// stream last started from the beginning. Only the newest capacity() frames are kept; older
// or never played frames read as silence, so a window reaching before the start is just quiet.
class HistoryRing
{
public:
    // capacityFrames is rounded up to a power of two so indexing is a mask.
    void reset(int channels, int capacityFrames);
    // Forgets everything; the next push is frame `start` (a seek's target) again.
    void clear(int64_t start = 0);
    // Appends one interleaved frame as frame number end().
    void push(const float* frame);

    int64_t end() const { return end_; }
    int channels() const { return channels_; }
    int capacity() const { return static_cast<int>(mask_ + 1); }
    float at(int64_t frame, int channel) const;

private:
    std::vector<float> data_;
    int channels_ = 1;
    int64_t mask_ = 0;
    int64_t end_ = 0;
};

struct Peak
{
    float left = 0.0f;
    float right = 0.0f;
};

// Peak of |sample| of the first two channels over the frames [endFrame - frames, endFrame);
// a mono ring reports its one channel on both sides.
Peak peakOver(const HistoryRing& ring, int64_t endFrame, int frames);

// Level word: left in the low 16 bits, right in the high 16 bits, each 0..32768.
uint32_t levelWord(Peak peak);

// The frames [endFrame - frames, endFrame) with all channels averaged into one.
void monoWindow(const HistoryRing& ring, int64_t endFrame, float* out, int frames);

} // namespace vellmoor::audio
