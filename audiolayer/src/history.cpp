/*
 * Keeps a stream's latest frames under their frame numbers and derives levels and mono windows
 * from them. Frames are added at the end, and readers ask for a range by number. Whatever the ring
 * does not hold reads as silence, so they need no range checks.
 */
#include "history.h"

#include <algorithm>
#include <cmath>

namespace vellmoor::audio {

void HistoryRing::reset(int channels, int capacityFrames)
{
    channels_ = std::clamp(channels, 1, kMaxChannels);
    int64_t cap = 1;
    // A power of two lets a mask find the slot: 3000 becomes 4096, and frame 5000 goes to slot
    // 904.
    while (cap < capacityFrames) {
        cap *= 2;
    }
    mask_ = cap - 1;
    data_.assign(static_cast<size_t>(cap * channels_), 0.0f);
    end_ = 0;
}

void HistoryRing::clear(int64_t start)
{
    std::fill(data_.begin(), data_.end(), 0.0f);
    end_ = start;
}

void HistoryRing::push(const float* frame)
{
    float* slot = data_.data() + (end_ & mask_) * channels_;
    std::copy(frame, frame + channels_, slot);
    ++end_;
}

float HistoryRing::at(int64_t frame, int channel) const
{
    // With 4096 slots and end_ at 5000, frames 904 to 4999 are held.
    if (frame < 0 || frame >= end_ || frame < end_ - (mask_ + 1) || channel >= channels_) {
        return 0.0f;
    }
    return data_[static_cast<size_t>((frame & mask_) * channels_ + channel)];
}

Peak peakOver(const HistoryRing& ring, int64_t endFrame, int frames)
{
    const int rightChannel = ring.channels() > 1 ? 1 : 0;
    Peak peak;
    for (int64_t f = endFrame - frames; f < endFrame; ++f) {
        peak.left = std::max(peak.left, std::fabs(ring.at(f, 0)));
        peak.right = std::max(peak.right, std::fabs(ring.at(f, rightChannel)));
    }
    return peak;
}

namespace {

uint32_t levelOf(float peak)
{
    constexpr float kFullScale = 32768.0f;
    return static_cast<uint32_t>(std::lround(std::clamp(peak, 0.0f, 1.0f) * kFullScale));
}

} // namespace

uint32_t levelWord(Peak peak)
{
    // Each half is at most 0x8000, so no level equals kError; 0.5 left and 1.0 right give
    // 0x80004000.
    return levelOf(peak.left) | (levelOf(peak.right) << 16);
}

void monoWindow(const HistoryRing& ring, int64_t endFrame, float* out, int frames)
{
    const int channels = ring.channels();
    const float share = 1.0f / static_cast<float>(channels);
    for (int i = 0; i < frames; ++i) {
        // Near the start this is negative: 512 frames ending at 100 begin with 412 silent ones.
        const int64_t f = endFrame - frames + i;
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            sum += ring.at(f, c);
        }
        out[i] = sum * share;
    }
}

} // namespace vellmoor::audio
