// Captured bytes waiting for a program that pulls them. Bounded: when the reader falls behind,
// the oldest bytes make room for the newest, so memory never grows and what is read next is
// as close to now as the bound allows. Not synchronised: the owner guards it with its lock.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vellmoor::audio {

class DropOldestBuffer
{
public:
    // frameBytes keeps a drop from cutting a frame in two.
    void reset(size_t capacityBytes, size_t frameBytes)
    {
        frameBytes_ = std::max<size_t>(frameBytes, 1);
        capacity_ = std::max(capacityBytes / frameBytes_, size_t{1}) * frameBytes_;
        data_.assign(capacity_, 0);
        head_ = 0;
        size_ = 0;
        dropped_ = 0;
    }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    uint64_t droppedBytes() const { return dropped_; }

    void write(const uint8_t* bytes, size_t count)
    {
        if (count > capacity_) {
            // Only the newest capacity's worth can survive anyway.
            dropped_ += count - capacity_;
            bytes += count - capacity_;
            count = capacity_;
        }
        if (size_ + count > capacity_) {
            const size_t excess = size_ + count - capacity_;
            head_ = (head_ + excess) % capacity_;
            size_ -= excess;
            dropped_ += excess;
        }
        size_t tail = (head_ + size_) % capacity_;
        size_t left = count;
        while (left > 0) {
            const size_t run = std::min(left, capacity_ - tail);
            std::memcpy(data_.data() + tail, bytes, run);
            bytes += run;
            left -= run;
            tail = (tail + run) % capacity_;
        }
        size_ += count;
    }

    // Takes up to count bytes, whole frames only; returns how many it took.
    size_t read(uint8_t* out, size_t count)
    {
        count = std::min(count, size_);
        count -= count % frameBytes_;
        size_t left = count;
        while (left > 0) {
            const size_t run = std::min(left, capacity_ - head_);
            std::memcpy(out, data_.data() + head_, run);
            out += run;
            left -= run;
            head_ = (head_ + run) % capacity_;
        }
        size_ -= count;
        return count;
    }

private:
    std::vector<uint8_t> data_;
    size_t frameBytes_ = 1;
    size_t capacity_ = 1;
    size_t head_ = 0;
    size_t size_ = 0;
    uint64_t dropped_ = 0;
};

// Captured float samples as 16-bit ones. A device (or a driver's bug) may deliver values past
// full scale, infinities or NaNs: those are clipped, and a NaN is silence.
inline void floatToInt16(const float* in, size_t count, int16_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        const float v = in[i];
        out[i] = v != v ? int16_t{0}
                        : static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }
}

} // namespace vellmoor::audio
