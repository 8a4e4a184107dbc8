// The 512-point magnitude spectrum the sound-to-cube picture is built from.
#pragma once

#include <array>

#include <kissfft/kiss_fftr.h>

namespace vellmoor::audio {

inline constexpr int kFftSize = 512;
inline constexpr int kFftBins = kFftSize / 2;
// |X[k]| is divided by the transform length, so an unwindowed full-scale constant reads 1.0 at
// bin 0 and a full-scale sine on a bin reads 0.25 through the Hann window.
inline constexpr float kFftMagnitudeScale = 1.0f / kFftSize;

// Hann-windowed real transform of 512 samples into 256 magnitudes (bins 0..255).
// Holds its own work buffers, so one instance must not be used by two threads at once.
class Spectrum
{
public:
    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    void compute(const float* samples, float* magnitudes);

private:
    kiss_fftr_cfg cfg_;
    std::array<float, kFftSize> window_{};
    std::array<kiss_fft_scalar, kFftSize> windowed_{};
    std::array<kiss_fft_cpx, kFftBins + 1> bins_{};
};

} // namespace vellmoor::audio
