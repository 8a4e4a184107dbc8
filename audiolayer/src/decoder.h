// Sound file reading through libsndfile (wav, mp3 through mpg123, Ogg Vorbis).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sndfile.h>

namespace vellmoor::audio {

// Reads a file front to back as interleaved float frames. The length libsndfile reports is
// never trusted (it is wrong for mp3 files without an Info header): the end is where a read
// returns nothing.
class Decoder
{
public:
    // nullptr when the path is no regular file, libsndfile cannot open it or its layout is
    // unusable.
    static std::unique_ptr<Decoder> open(const std::string& path);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }

    // Up to `frames` frames into out (channels() floats each); 0 at the end or on a read error.
    int64_t read(float* out, int64_t frames);
    // Back to the first frame; reopens the file where the format cannot seek.
    bool rewind();
    // To frame `frame`, exactly: where the format cannot seek there, by reading up to it from
    // the start. False past the end.
    bool seek(int64_t frame);
    // The length the file claims, in frames; 0 when unknown. Only an estimate for some mp3s.
    int64_t claimedFrames() const { return info_.frames > 0 ? info_.frames : 0; }

private:
    Decoder(std::string path, int fd, SNDFILE* file, const SF_INFO& info);
    void close();
    bool isPlainPcm() const;

    std::string path_;
    int fd_;
    SNDFILE* file_;
    SF_INFO info_;
};

} // namespace vellmoor::audio
