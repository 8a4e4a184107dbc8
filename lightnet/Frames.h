#pragma once

// What travels between the lighting network and the cube: 512 channel levels, one per LED.
// Channel i (0-based after an E1.31/Art-Net start code, or DDP byte offset i) is the LED with
// project-file index i = layer*64 + row*8 + column.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lightnet {

inline constexpr std::size_t Channels = 512;

// Channel values as they are on the wire, 0..255.
using Levels = std::array<std::uint8_t, Channels>;
// One byte per LED in project-file order: 1 lit, 0 dark (on input any nonzero byte is lit).
using LedFrame = std::array<std::uint8_t, Channels>;

// A level of LitThreshold or more lights the LED, the middle of the range as DMX dimmers
// switch relays. Sending uses full and zero level so every receiver agrees.
inline constexpr std::uint8_t LitThreshold = 128;
inline constexpr std::uint8_t LitLevel = 255;
inline constexpr std::uint8_t DarkLevel = 0;

LedFrame LedsFromLevels(const Levels& levels);
Levels LevelsFromLeds(const LedFrame& leds);

} // namespace lightnet
