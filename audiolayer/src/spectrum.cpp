#include "spectrum.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace vellmoor::audio {

Spectrum::Spectrum() : cfg_(kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr))
{
    if (cfg_ == nullptr) {
        throw std::runtime_error("kissfft configuration could not be allocated");
    }
    for (int n = 0; n < kFftSize; ++n) {
        const double phase = 2.0 * std::numbers::pi * n / kFftSize;
        window_[n] = static_cast<float>(0.5 * (1.0 - std::cos(phase)));
    }
}

Spectrum::~Spectrum()
{
    kiss_fftr_free(cfg_);
}

void Spectrum::compute(const float* samples, float* magnitudes)
{
    for (int n = 0; n < kFftSize; ++n) {
        windowed_[n] = samples[n] * window_[n];
    }
    kiss_fftr(cfg_, windowed_.data(), bins_.data());
    for (int k = 0; k < kFftBins; ++k) {
        magnitudes[k] = std::hypot(bins_[k].r, bins_[k].i) * kFftMagnitudeScale;
    }
}

} // namespace vellmoor::audio
