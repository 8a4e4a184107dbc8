#include "decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "history.h"
#include "regular_file.h"

namespace vellmoor::audio {

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

// libsndfile gets a descriptor that is known to be a regular file, so it never waits on a
// FIFO or device; the descriptor stays ours and is closed after sf_close.
SNDFILE* openFile(const std::string& path, SF_INFO& info, int& fd)
{
    info = SF_INFO{};
    fd = openRegularFile(path);
    if (fd < 0) {
        return nullptr;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file != nullptr && (info.channels < 1 || info.channels > kMaxChannels ||
                            info.samplerate < kMinRate || info.samplerate > kMaxRate)) {
        sf_close(file);
        file = nullptr;
    }
    if (file == nullptr) {
        ::close(fd);
        fd = -1;
    }
    return file;
}

} // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string& path)
{
    SF_INFO info;
    int fd = -1;
    SNDFILE* file = openFile(path, info, fd);
    if (file == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<Decoder>(new Decoder(path, fd, file, info));
}

Decoder::Decoder(std::string path, int fd, SNDFILE* file, const SF_INFO& info)
    : path_(std::move(path)), fd_(fd), file_(file), info_(info)
{
}

Decoder::~Decoder()
{
    close();
}

void Decoder::close()
{
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t Decoder::read(float* out, int64_t frames)
{
    if (file_ == nullptr) {
        return 0;
    }
    const sf_count_t got = sf_readf_float(file_, out, frames);
    if (got <= 0) {
        return 0;
    }
    // Float files carry their samples unchecked: a NaN or infinity would poison every sum
    // made from it (level, spectrum, the mix), and a huge finite value overflows the
    // spectrum's sums. Integer formats arrive already within full scale.
    const int64_t count = got * channels();
    for (int64_t i = 0; i < count; ++i) {
        out[i] = std::isfinite(out[i]) ? std::clamp(out[i], -1.0f, 1.0f) : 0.0f;
    }
    return got;
}

bool Decoder::rewind()
{
    if (file_ != nullptr && sf_seek(file_, 0, SEEK_SET) == 0) {
        return true;
    }
    close();
    SF_INFO info;
    file_ = openFile(path_, info, fd_);
    if (file_ == nullptr || info.channels != info_.channels ||
        info.samplerate != info_.samplerate) {
        close();
        return false;
    }
    return true;
}

bool Decoder::seek(int64_t frame)
{
    if (frame <= 0) {
        return frame == 0 && rewind();
    }
    // Uncompressed samples are where the arithmetic says. A compressed stream lands on the
    // frame, but its first block after a seek decodes without the block before it to overlap
    // with (measured with Vorbis: wrong samples for up to a few hundred frames), so land a
    // little earlier and decode the rest.
    constexpr int64_t kPreroll = 8192;
    const int64_t land = isPlainPcm() ? frame : std::max<int64_t>(frame - kPreroll, 0);
    int64_t skip = frame - land;
    if (file_ == nullptr || sf_seek(file_, land, SEEK_SET) != land) {
        if (!rewind()) {
            return false;
        }
        skip = frame;
    }
    constexpr int64_t kSkipChunk = 4096;
    std::vector<float> scratch(static_cast<size_t>(kSkipChunk * channels()));
    for (int64_t left = skip; left > 0;) {
        const int64_t got = read(scratch.data(), std::min(left, kSkipChunk));
        if (got == 0) {
            return false;
        }
        left -= got;
    }
    return true;
}

bool Decoder::isPlainPcm() const
{
    switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    default:
        return false;
    }
}

} // namespace vellmoor::audio
