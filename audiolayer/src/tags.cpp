#include "tags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "regular_file.h"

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
    const int fd = openRegularFile(path);
    if (fd < 0) {
        return std::nullopt;
    }
    Id3v1Block block{};
    struct stat info = {};
    const bool read = ::fstat(fd, &info) == 0 && info.st_size >= kId3v1Size &&
                      ::pread(fd, block.data(), block.size(), info.st_size - kId3v1Size) ==
                          static_cast<ssize_t>(block.size());
    ::close(fd);
    if (!read || !startsWithTagMarker(block)) {
        return std::nullopt;
    }
    return block;
}

} // namespace vellmoor::audio
