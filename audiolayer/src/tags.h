// ID3v1 block at the end of a sound file.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace vellmoor::audio {

inline constexpr int kId3v1Size = 128;
using Id3v1Block = std::array<char, kId3v1Size>;

// The file's last 128 bytes when they begin with "TAG" in any letter case. Read straight from
// the file because the decoder does not hand the block out for every format.
std::optional<Id3v1Block> readId3v1(const std::string& path);

} // namespace vellmoor::audio
