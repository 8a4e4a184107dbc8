#include "tags.h"

#include <cctype>
#include <cstdio>

namespace vellmoor::audio {

namespace {

bool startsWithTagMarker(const Id3v1Block& block)
{
    const char marker[] = "TAG";
    for (int i = 0; i < 3; ++i) {
        const auto c = static_cast<unsigned char>(block[i]);
        if (std::toupper(c) != marker[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Id3v1Block> readId3v1(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    Id3v1Block block{};
    const bool read = std::fseek(file, -kId3v1Size, SEEK_END) == 0 &&
                      std::fread(block.data(), 1, block.size(), file) == block.size();
    std::fclose(file);
    if (!read || !startsWithTagMarker(block)) {
        return std::nullopt;
    }
    return block;
}

} // namespace vellmoor::audio
