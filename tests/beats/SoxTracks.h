// Sound files made with sox at test and benchmark time, in a folder removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vellmoor::beats::testing {

inline bool haveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline const std::string& scratchDir()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellmoor-beats-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder");
        }
        return pattern;
    }();
    static const struct Remove
    {
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } remove;
    return dir;
}

inline std::string scratchPath(const std::string& name)
{
    return scratchDir() + "/" + name;
}

inline void run(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// A click (20 ms of 1 kHz, fading out) on every beat at `bpm`, `beats` of them, after `lead`
// seconds of silence; the extension picks the format (wav, ogg; mp3 through lame). With
// noiseVolume > 0, white noise runs under the whole track.
inline std::string clickTrack(const std::string& name, double bpm, int beats, double lead,
                              int channels = 1, double noiseVolume = 0.0)
{
    const std::string unit = scratchPath(name + ".unit.wav");
    const double period = 60.0 / bpm;
    const std::string ch = std::to_string(channels);
    run("sox -R -n -r 44100 -c " + ch + " -b 16 '" + unit + "' synth 0.02 sine 1000 fade l 0 0.02 0.015 pad 0 " +
        std::to_string(period - 0.02));
    const std::string path = scratchPath(name);
    const bool mp3 = name.size() > 4 && name.substr(name.size() - 4) == ".mp3";
    std::string clicks = mp3 || noiseVolume > 0 ? scratchPath(name + ".clicks.wav") : path;
    run("sox '" + unit + "' '" + clicks + "' repeat " + std::to_string(beats - 1) + " pad " +
        std::to_string(lead) + " 0");
    if (noiseVolume > 0) {
        const std::string noise = scratchPath(name + ".noise.wav");
        const double seconds = lead + beats * period;
        run("sox -R -n -r 44100 -c " + ch + " -b 16 '" + noise + "' synth " + std::to_string(seconds) +
            " whitenoise vol " + std::to_string(noiseVolume));
        const std::string mixed = mp3 ? scratchPath(name + ".mixed.wav") : path;
        run("sox -m '" + clicks + "' '" + noise + "' '" + mixed + "'");
        clicks = mixed;
    }
    if (mp3) {
        run("lame --quiet -b 192 '" + clicks + "' '" + path + "'");
    }
    return path;
}

} // namespace vellmoor::beats::testing
