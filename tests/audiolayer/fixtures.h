// Sound files made at test time: tones and silence through libsndfile, mp3 through lame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

namespace vellmoor::audio::testing {

struct ToneSpec
{
    int rate = 44100;
    double seconds = 1.0;
    double frequency = 1000.0;
    // One amplitude per channel (full scale 1.0); its size is the channel count.
    std::vector<double> amplitudes{0.5};
    // Silence before the tone starts.
    double leadSeconds = 0.0;
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

// A folder of its own for this test program, removed at exit.
const std::string& scratchDir();
std::string scratchPath(const std::string& name);

// Writes the tone and returns the number of frames written; throws when libsndfile fails.
int64_t writeTone(const std::string& path, const ToneSpec& spec);
// Encodes a wav into an mp3 with the lame program; false when lame is missing or fails.
// Without the Info header a decoder cannot learn the length up front.
bool encodeMp3(const std::string& wavPath, const std::string& mp3Path, bool infoHeader = true);
bool haveLame();

// A 128-byte ID3v1 block; marker is "TAG" or a variant, title and artist are padded with
// zero bytes (a 30-character title therefore has none).
std::string id3v1Block(const std::string& marker, const std::string& title,
                       const std::string& artist);
void appendBytes(const std::string& path, const std::string& bytes);
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
// Deterministic noise bytes.
std::string garbage(size_t size);

} // namespace vellmoor::audio::testing
