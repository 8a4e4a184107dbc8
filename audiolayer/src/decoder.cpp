#include "decoder.h"

#include "history.h"

namespace vellmoor::audio {

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

SNDFILE* openFile(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return nullptr;
    }
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < kMinRate ||
        info.samplerate > kMaxRate) {
        sf_close(file);
        return nullptr;
    }
    return file;
}

} // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string& path)
{
    SF_INFO info;
    SNDFILE* file = openFile(path, info);
    if (file == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<Decoder>(new Decoder(path, file, info));
}

Decoder::Decoder(std::string path, SNDFILE* file, const SF_INFO& info)
    : path_(std::move(path)), file_(file), info_(info)
{
}

Decoder::~Decoder()
{
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

int64_t Decoder::read(float* out, int64_t frames)
{
    if (file_ == nullptr) {
        return 0;
    }
    const sf_count_t got = sf_readf_float(file_, out, frames);
    return got > 0 ? got : 0;
}

bool Decoder::rewind()
{
    if (file_ != nullptr && sf_seek(file_, 0, SEEK_SET) == 0) {
        return true;
    }
    if (file_ != nullptr) {
        sf_close(file_);
    }
    SF_INFO info;
    file_ = openFile(path_, info);
    if (file_ == nullptr || info.channels != info_.channels ||
        info.samplerate != info_.samplerate) {
        if (file_ != nullptr) {
            sf_close(file_);
            file_ = nullptr;
        }
        return false;
    }
    return true;
}

} // namespace vellmoor::audio
