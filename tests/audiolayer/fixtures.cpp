#include "fixtures.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace vellmoor::audio::testing {

namespace {

struct ScratchDir
{
    std::string path;
    ScratchDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vellmoor-audio-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder");
        }
        path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::string& scratchDir()
{
    static ScratchDir dir;
    return dir.path;
}

std::string scratchPath(const std::string& name)
{
    return scratchDir() + "/" + name;
}

int64_t writeTone(const std::string& path, const ToneSpec& spec)
{
    SF_INFO info{};
    info.samplerate = spec.rate;
    info.channels = static_cast<int>(spec.amplitudes.size());
    info.format = spec.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("libsndfile cannot write " + path + ": " + sf_strerror(nullptr));
    }
    const auto lead = static_cast<int64_t>(std::lround(spec.leadSeconds * spec.rate));
    const auto total = lead + static_cast<int64_t>(std::lround(spec.seconds * spec.rate));
    std::vector<float> frames(static_cast<size_t>(total) * info.channels);
    for (int64_t n = lead; n < total; ++n) {
        const double phase = 2.0 * std::numbers::pi * spec.frequency * (n - lead) / spec.rate;
        for (int c = 0; c < info.channels; ++c) {
            frames[n * info.channels + c] =
                static_cast<float>(spec.amplitudes[c] * std::sin(phase));
        }
    }
    const sf_count_t written = sf_writef_float(file, frames.data(), total);
    sf_close(file);
    if (written != total) {
        throw std::runtime_error("short write to " + path);
    }
    return total;
}

bool haveLame()
{
    return std::system("command -v lame >/dev/null 2>&1") == 0;
}

bool encodeMp3(const std::string& wavPath, const std::string& mp3Path, bool infoHeader)
{
    const std::string command = std::string("lame --quiet -b 128 ") + (infoHeader ? "" : "-t ") +
                                "'" + wavPath + "' '" + mp3Path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string id3v1Block(const std::string& marker, const std::string& title,
                       const std::string& artist)
{
    std::string block(128, '\0');
    block.replace(0, 3, marker.substr(0, 3));
    block.replace(3, std::min<size_t>(title.size(), 30), title.substr(0, 30));
    block.replace(33, std::min<size_t>(artist.size(), 30), artist.substr(0, 30));
    block.replace(93, 4, "2026");
    block[127] = static_cast<char>(255);
    return block;
}

void appendBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string garbage(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 0x12345678u;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace vellmoor::audio::testing
