// Decoded frames waiting to be played. Not synchronised: the owner guards it with its lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vellmoor::audio {

class FrameFifo
{
public:
    void reset(int channels, int capacityFrames)
    {
        channels_ = channels;
        capacity_ = capacityFrames;
        data_.assign(static_cast<size_t>(capacityFrames) * channels, 0.0f);
        clear();
    }
    void clear()
    {
        head_ = 0;
        size_ = 0;
    }
    int64_t size() const { return size_; }
    int64_t space() const { return capacity_ - size_; }

    // Appends as many of the frames as fit; returns how many did.
    int64_t write(const float* frames, int64_t count)
    {
        count = std::min(count, space());
        for (int64_t i = 0; i < count; ++i) {
            const int64_t slot = (head_ + size_ + i) % capacity_;
            std::copy_n(frames + i * channels_, channels_, data_.data() + slot * channels_);
        }
        size_ += count;
        return count;
    }

    // Takes the oldest frame into out; false when empty.
    bool pop(float* out)
    {
        if (size_ == 0) {
            return false;
        }
        std::copy_n(data_.data() + head_ * channels_, channels_, out);
        head_ = (head_ + 1) % capacity_;
        --size_;
        return true;
    }

private:
    std::vector<float> data_;
    int channels_ = 1;
    int64_t capacity_ = 1;
    int64_t head_ = 0;
    int64_t size_ = 0;
};

} // namespace vellmoor::audio
