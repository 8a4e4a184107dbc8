#pragma once

#include <cstdint>

namespace effects {

// The effects' own random source: SplitMix64, small, fast and the same on every machine and
// compiler, so a seed gives the same frames everywhere (the standard distributions may differ
// between library versions, and rand() is shared with everything else in the process).
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // 0 .. n-1 without the bias of a plain modulo; n must be at least 1.
    int below(int n)
    {
        const auto range = static_cast<std::uint64_t>(n);
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
        std::uint64_t r;
        do
            r = next();
        while (r >= limit);
        return static_cast<int>(r % range);
    }

    // [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    bool chance(double p) { return uniform() < p; }

    // Another generator whose numbers do not overlap this one's in practice, for a part of an
    // effect that should not shift when another part draws more numbers.
    Random split() { return Random(next()); }

private:
    std::uint64_t m_state;
};

} // namespace effects
