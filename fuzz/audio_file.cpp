// Whole sound files through the audio layer, the way the music window uses it: the bytes go
// to a file, which is opened, played on the silent output, measured and freed. A file that
// makes any of this hang is a fault as much as one that crashes it.
#include "FuzzSupport.h"

#include "vellmoor_audio.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string scratchFile()
{
    char name[] = "/tmp/vellmoor-fuzz-audio-XXXXXX";
    const int fd = mkstemp(name);
    FUZZ_CHECK(fd >= 0);
    close(fd);
    return name;
}

struct Layer
{
    // Device 0 is the silent sink that keeps real time; no sound hardware is touched.
    Layer() { FUZZ_CHECK(BASS_Init(0, 44100, 0, nullptr, nullptr) != 0); }
    ~Layer()
    {
        BASS_Free();
        unlink(path.c_str());
    }
    std::string path = scratchFile();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Layer layer;
    FILE* out = std::fopen(layer.path.c_str(), "wb");
    FUZZ_CHECK(out);
    FUZZ_CHECK(std::fwrite(data, 1, size, out) == size);
    FUZZ_CHECK(std::fclose(out) == 0);

    const VA_HSTREAM stream = BASS_StreamCreateFile(0, layer.path.c_str(), 0, 0, 0);
    if (stream == 0)
        return 0;
    const char* tag = BASS_ChannelGetTags(stream, VELLMOOR_AUDIO_TAG_ID3);
    // The tag block, when there is one, is 128 readable bytes; reading them all is the check.
    if (tag) {
        volatile char sum = 0;
        for (int i = 0; i < 128; ++i)
            sum = static_cast<char>(sum + tag[i]);
    }
    BASS_ChannelPlay(stream, 1);
    for (int round = 0; round < 2; ++round) {
        BASS_ChannelGetLevel(stream);
        // The program's buffer; the call fills the first 256 floats with magnitudes and
        // returns how many bytes of sound they stand for.
        float spectrum[512];
        if (BASS_ChannelGetData(stream, spectrum, VELLMOOR_AUDIO_DATA_FFT512) !=
            VELLMOOR_AUDIO_ERROR)
            for (int i = 0; i < 256; ++i)
                FUZZ_CHECK(std::isfinite(spectrum[i]) && spectrum[i] >= 0.0f);
    }
    BASS_ChannelStop(stream);
    FUZZ_CHECK(BASS_StreamFree(stream) != 0);
    return 0;
}
