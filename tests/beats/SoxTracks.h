// Sound files made with sox at test and benchmark time, in a folder removed at exit.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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

// Drum patterns with a known truth, for the beat tests and the benchmark.
enum class Pattern
{
    Clicks,         // a short hit on every beat
    Kick,           // a kick on every beat
    KickBackbeat,   // a kick on every beat, a snare with it on 2 and 4
    Rock,           // kick on 1 and 3, snare on 2 and 4
    KickOffbeatHat, // a kick on every beat, a hi-hat halfway between
    SwungHats,      // a kick on every beat, hi-hats on the beat and two thirds of the way on
};

inline const char* patternName(Pattern p)
{
    switch (p) {
    case Pattern::Clicks:
        return "clicks";
    case Pattern::Kick:
        return "kick";
    case Pattern::KickBackbeat:
        return "kick+backbeat";
    case Pattern::Rock:
        return "rock";
    case Pattern::KickOffbeatHat:
        return "kick+offbeat hats";
    case Pattern::SwungHats:
        return "swung hats";
    }
    return "?";
}

inline const std::vector<Pattern>& allPatterns()
{
    static const std::vector<Pattern> all{Pattern::Clicks,         Pattern::Kick,
                                          Pattern::KickBackbeat,   Pattern::Rock,
                                          Pattern::KickOffbeatHat, Pattern::SwungHats};
    return all;
}

inline constexpr int kPatternRate = 44100;

// The hits of a timbre (0 or 1), made once per scratch folder. Timbre 0: a sine click, a
// falling sine kick, a noise-and-tone snare, a high noise hat. Timbre 1: a noise-burst click,
// a lower shorter kick, a pink-noise snare, a metallic square-wave hat.
inline std::string hitFile(const std::string& hit, int timbre)
{
    const std::string path = scratchPath("hit-" + hit + std::to_string(timbre) + ".wav");
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::string synth;
    if (hit == "click") {
        synth = timbre == 0
                    ? "synth 0.02 sine 1000 fade l 0 0.02 0.015"
                    : "synth 0.015 whitenoise bandpass 2500 1.5k fade l 0 0.015 0.012 vol 2";
    } else if (hit == "kick") {
        synth = timbre == 0 ? "synth 0.18 sine 150-45 fade l 0 0.18 0.16"
                            : "synth 0.12 sine 110-50 fade q 0.001 0.12 0.1";
    } else if (hit == "snare") {
        synth = timbre == 0 ? "synth 0.14 sine 190 whitenoise mix fade l 0 0.14 0.13 vol 0.8"
                            : "synth 0.16 pinknoise fade q 0.001 0.16 0.14 vol 0.9";
    } else {
        synth = timbre == 0 ? "synth 0.05 whitenoise highpass 7000 fade l 0 0.05 0.045 vol 0.6"
                            : "synth 0.04 square 8000 highpass 6000 fade q 0 0.04 0.035 vol 0.4";
    }
    run("sox -R -r 44100 -c 1 -n -b 16 '" + path + "' " + synth);
    return path;
}

// `beats` beats of a pattern at `bpm` (exactly: every beat a whole number of samples), after
// `lead` seconds of silence; from beat `changeAt` on the tempo is `bpm2` (0: none). White noise
// at noiseVolume runs under it all. Returns the path; *truthMs gets every beat's time.
inline std::string patternTrack(const std::string& name, Pattern pattern, double bpm, int beats,
                                double lead, int timbre, double noiseVolume,
                                std::vector<double>* truthMs, double bpm2 = 0.0, int changeAt = 0)
{
    if (truthMs != nullptr) {
        truthMs->clear();
    }
    const auto leadSamples = static_cast<long>(std::lround(lead * kPatternRate));
    std::vector<std::string> parts;
    const std::string leadFile = scratchPath(name + ".lead.wav");
    run("sox -R -r 44100 -c 1 -n -b 16 '" + leadFile + "' trim 0 " + std::to_string(leadSamples) +
        "s");
    if (leadSamples > 0) {
        parts.push_back(leadFile);
    }
    long at = leadSamples;
    int done = 0;
    int part = 0;
    while (done < beats) {
        const bool second = bpm2 > 0 && changeAt > 0 && done >= changeAt;
        const double tempo = second ? bpm2 : bpm;
        const int count = bpm2 > 0 && changeAt > 0 && !second ? changeAt : beats - done;
        const auto period = static_cast<long>(std::lround(60.0 / tempo * kPatternRate));
        // A two-beat unit: beat 1 and beat 2 (so 3 and 4 repeat them).
        const std::string unit = scratchPath(name + ".unit" + std::to_string(part) + ".wav");
        std::vector<std::pair<std::string, long>> hits; // file, offset in samples
        const std::string kick = hitFile("kick", timbre);
        const std::string snare = hitFile("snare", timbre);
        const std::string hat = hitFile("hat", timbre);
        switch (pattern) {
        case Pattern::Clicks:
            hits = {{hitFile("click", timbre), 0}, {hitFile("click", timbre), period}};
            break;
        case Pattern::Kick:
            hits = {{kick, 0}, {kick, period}};
            break;
        case Pattern::KickBackbeat:
            hits = {{kick, 0}, {kick, period}, {snare, period}};
            break;
        case Pattern::Rock:
            hits = {{kick, 0}, {snare, period}};
            break;
        case Pattern::KickOffbeatHat:
            hits = {{kick, 0}, {hat, period / 2}, {kick, period}, {hat, period + period / 2}};
            break;
        case Pattern::SwungHats:
            hits = {{kick, 0},      {hat, 0},      {hat, 2 * period / 3},
                    {kick, period}, {hat, period}, {hat, period + 2 * period / 3}};
            break;
        }
        std::string mix = "sox -m -v 1 '" + scratchPath(name + ".silence.wav") + "'";
        run("sox -R -r 44100 -c 1 -n -b 16 '" + scratchPath(name + ".silence.wav") + "' trim 0 " +
            std::to_string(2 * period) + "s");
        int h = 0;
        for (const auto& [file, offset] : hits) {
            const std::string placed = scratchPath(name + ".hit" + std::to_string(h++) + ".wav");
            run("sox '" + file + "' '" + placed + "' pad " + std::to_string(offset) + "s");
            mix += " -v 1 '" + placed + "'";
        }
        run(mix + " '" + unit + "' trim 0 " + std::to_string(2 * period) + "s");
        const int units = (count + 1) / 2;
        const std::string repeated = scratchPath(name + ".part" + std::to_string(part) + ".wav");
        run("sox '" + unit + "' '" + repeated + "' repeat " + std::to_string(units - 1) +
            " trim 0 " + std::to_string(count * period) + "s");
        parts.push_back(repeated);
        for (int k = 0; k < count; ++k) {
            if (truthMs != nullptr) {
                truthMs->push_back(1000.0 * static_cast<double>(at + k * period) / kPatternRate);
            }
        }
        at += count * period;
        done += count;
        ++part;
    }
    // A last half second so the last hit rings out.
    const std::string tail = scratchPath(name + ".tail.wav");
    run("sox -R -r 44100 -c 1 -n -b 16 '" + tail + "' trim 0 0.5");
    parts.push_back(tail);
    std::string join = "sox";
    for (const std::string& f : parts) {
        join += " '" + f + "'";
    }
    const std::string path = scratchPath(name);
    const std::string dry = noiseVolume > 0 ? scratchPath(name + ".dry.wav") : path;
    run(join + " '" + dry + "'");
    if (noiseVolume > 0) {
        const std::string noise = scratchPath(name + ".noise.wav");
        run("sox -R -r 44100 -c 1 -n -b 16 '" + noise + "' synth " +
            std::to_string(static_cast<double>(at) / kPatternRate + 0.5) + " whitenoise vol " +
            std::to_string(noiseVolume));
        run("sox -m -v 1 '" + dry + "' -v 1 '" + noise + "' '" + path + "'");
    }
    return path;
}

} // namespace vellmoor::beats::testing
