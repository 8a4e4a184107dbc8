// Our beats side by side with aubio's (libaubio's tempo tracker, run on the same decoded samples
// in the same process) on drum patterns with a known truth, made by sox: every pattern at 60,
// 70, 90, 100, 110, 120, 128, 140, 160 and 174 BPM, each with and without a noise bed and in two
// timbres, and two tempo changes halfway. Per pattern: tracks whose tempo is right (within
// 1 BPM, no octave error; 174 may read as 87), the share of true beats with a beat within 15 ms,
// beats off the truth, the spread of the gaps between beats around the true period (median and
// 90th percentile), and processor time. Then the peak memory of each on a 9.5-minute song, each
// in a process of its own reading the song through the audio layer.
//
// beats_vs_aubio_bench [--quick]: --quick takes one tempo in three.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AudioLibrary.h"
#include "BeatDetect.h"
#include "SoundAnalysis.h"
#include "SoxTracks.h"

namespace {

using namespace vellmoor::beats;
using namespace vellmoor::beats::testing;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Beats
{
    double bpm = 0.0;
    std::vector<double> ms;
};

constexpr uint_t kAubioWindow = 1024;
constexpr uint_t kAubioHop = 512;

// aubio's default tempo tracker, fed hop by hop.
class Aubio
{
public:
    explicit Aubio(int rate)
        : tempo_(new_aubio_tempo("default", kAubioWindow, kAubioHop, static_cast<uint_t>(rate))),
          in_(new_fvec(kAubioHop)), out_(new_fvec(1))
    {
    }
    ~Aubio()
    {
        del_aubio_tempo(tempo_);
        del_fvec(in_);
        del_fvec(out_);
    }
    void feed(const float* x, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            in_->data[filled_++] = x[i];
            if (filled_ == kAubioHop) {
                aubio_tempo_do(tempo_, in_, out_);
                if (out_->data[0] != 0.0f) {
                    result_.ms.push_back(aubio_tempo_get_last_ms(tempo_));
                }
                filled_ = 0;
            }
        }
    }
    Beats finish()
    {
        result_.bpm = aubio_tempo_get_bpm(tempo_);
        return result_;
    }

private:
    aubio_tempo_t* tempo_;
    fvec_t* in_;
    fvec_t* out_;
    uint_t filled_ = 0;
    Beats result_;
};

struct Score
{
    int tracks = 0;
    int tempoRight = 0;
    double foundShare = 0.0; // summed over tracks
    int offBeats = 0;
    std::vector<double> gapErrors;
    double seconds = 0.0;
};

double nearest(const std::vector<double>& v, double t)
{
    double best = 1e300;
    for (const double x : v) {
        best = std::min(best, std::abs(x - t));
    }
    return best;
}

void scoreTrack(Score& s, const Beats& b, std::vector<double> truth, double bpm, double bpm2,
                size_t changeAt)
{
    ++s.tracks;
    bool half = false;
    if (std::abs(b.bpm - bpm) <= 1.0) {
        ++s.tempoRight;
    } else if (bpm == 174 && std::abs(b.bpm - 87) <= 1.0) {
        ++s.tempoRight;
        half = true;
    }
    if (half) {
        std::vector<double> every;
        for (size_t k = 0; k < truth.size(); k += 2) {
            every.push_back(truth[k]);
        }
        truth = every;
        changeAt /= 2;
    }
    size_t found = 0;
    for (const double t : truth) {
        found += nearest(b.ms, t) <= 15.0 ? 1 : 0;
    }
    s.foundShare += static_cast<double>(found) / static_cast<double>(truth.size());
    const double change = changeAt < truth.size() ? truth[changeAt] : 1e300;
    for (size_t i = 0; i < b.ms.size(); ++i) {
        if (b.ms[i] < truth.front() - 15 || b.ms[i] > truth.back() + 15) {
            ++s.offBeats; // in the lead-in or after the end
            continue;
        }
        s.offBeats += nearest(truth, b.ms[i]) > 15.0 ? 1 : 0;
        if (i > 0 && b.ms[i - 1] >= truth.front() - 15) {
            const double period = 60000.0 / (b.ms[i] < change ? bpm : bpm2) * (half ? 2 : 1);
            s.gapErrors.push_back(std::abs(b.ms[i] - b.ms[i - 1] - period));
        }
    }
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Peak resident memory of a child process that reads `path` through the layer and runs one
// tracker on it, as the program would: ours keeps what analyseSound keeps; aubio streams.
double childPeakMb(const std::string& path, bool ours, bool nothing = false)
{
    const pid_t pid = fork();
    if (pid == 0 && nothing) {
        _exit(0);
    }
    if (pid == 0) {
        if (ours) {
            const SoundAnalysis a = analyseSound(path, 0.005);
            _exit(a.beats.confident ? 0 : 3);
        }
        int rate = 0;
        std::unique_ptr<Aubio> aubio;
        decodeMonoChunks(
            path,
            [&](const float* x, size_t n) {
                if (!aubio) {
                    aubio = std::make_unique<Aubio>(rate);
                }
                aubio->feed(x, n);
            },
            &rate);
        _exit(aubio && aubio->finish().bpm > 0 ? 0 : 3);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (!haveProgram("sox")) {
        std::fprintf(stderr, "beats_vs_aubio_bench needs sox (scripts/install-deps.sh)\n");
        return 1;
    }
    if (!AudioLib::LoadAudioLibrary(REAL_LAYER_PATH) || !AudioLib::HasSoundLaneCalls() ||
        !AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "the audio layer %s cannot be started\n", REAL_LAYER_PATH);
        return 1;
    }
    std::vector<double> tempos{60, 70, 90, 100, 110, 120, 128, 140, 160, 174};
    if (quick) {
        tempos = {60, 100, 128, 174};
    }
    struct Row
    {
        std::string name;
        Score ours;
        Score aubio;
    };
    std::vector<Row> rows;
    auto run = [&](Row& row, const std::string& path, const std::vector<double>& truth, double bpm,
                   double bpm2, size_t changeAt) {
        const MonoSound sound = decodeMono(path);
        if (sound.status != DecodeStatus::Ok) {
            std::fprintf(stderr, "cannot decode %s\n", path.c_str());
            return;
        }
        double at = cpuSeconds();
        const BeatResult r = detectBeats(sound.samples.data(), sound.samples.size(), sound.rate);
        row.ours.seconds += cpuSeconds() - at;
        Beats ours{r.bpm, r.beatsMs};
        at = cpuSeconds();
        Aubio aubio(sound.rate);
        aubio.feed(sound.samples.data(), sound.samples.size());
        const Beats theirs = aubio.finish();
        row.aubio.seconds += cpuSeconds() - at;
        scoreTrack(row.ours, ours, truth, bpm, bpm2, changeAt);
        scoreTrack(row.aubio, theirs, truth, bpm, bpm2, changeAt);
    };
    int made = 0;
    for (const Pattern p : allPatterns()) {
        Row row{patternName(p), {}, {}};
        for (const double bpm : tempos) {
            for (const int timbre : {0, 1}) {
                for (const double noise : {0.0, 0.05}) {
                    std::vector<double> truth;
                    const std::string path =
                        patternTrack("t" + std::to_string(made++) + ".wav", p, bpm,
                                     static_cast<int>(20 * bpm / 60), 0.37, timbre, noise, &truth);
                    run(row, path, truth, bpm, bpm, truth.size());
                    std::remove(path.c_str());
                }
            }
        }
        std::fprintf(stderr, "%s done\n", row.name.c_str());
        rows.push_back(row);
    }
    {
        Row row{"tempo change", {}, {}};
        const struct
        {
            Pattern p;
            double a, b;
        } changes[]{{Pattern::KickBackbeat, 100, 130},
                    {Pattern::KickOffbeatHat, 128, 90},
                    {Pattern::Rock, 100, 130},
                    {Pattern::Kick, 128, 90}};
        for (const auto& c : changes) {
            for (const int timbre : {0, 1}) {
                for (const double noise : {0.0, 0.05}) {
                    std::vector<double> truth;
                    const std::string path =
                        patternTrack("t" + std::to_string(made++) + ".wav", c.p, c.a, 40, 0.37,
                                     timbre, noise, &truth, c.b, 20);
                    run(row, path, truth, c.a, c.b, 20);
                    std::remove(path.c_str());
                }
            }
        }
        rows.push_back(row);
    }
    std::printf("%zu tempos x 2 timbres x with/without noise per pattern; tempo changes 100->130 "
                "and 128->90 halfway (a change counts as right when the first tempo is)\n",
                tempos.size());
    std::printf("%-18s | %-47s | %-47s\n", "", "ours", "aubio");
    std::printf("%-18s | %6s %7s %5s %12s %8s | %6s %7s %5s %12s %8s\n", "pattern", "tempo",
                "<=15ms", "off", "gap med/p90", "cpu s", "tempo", "<=15ms", "off", "gap med/p90",
                "cpu s");
    for (const Row& r : rows) {
        auto cells = [](const Score& s) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%2d/%-3d %6.1f%% %5d %5.1f/%-6.1f %8.3f", s.tempoRight,
                          s.tracks, 100.0 * s.foundShare / std::max(1, s.tracks), s.offBeats,
                          percentile(s.gapErrors, 0.5), percentile(s.gapErrors, 0.9), s.seconds);
            return std::string(buf);
        };
        std::printf("%-18s | %s | %s\n", r.name.c_str(), cells(r.ours).c_str(),
                    cells(r.aubio).c_str());
    }
    std::fflush(stdout);

    // Memory: a 9.5-minute rock pattern at 120 BPM under noise, as a 44.1 kHz stereo wav.
    std::vector<double> truth;
    const std::string longSong =
        patternTrack("long.wav", Pattern::Rock, 120, 1140, 0.37, 0, 0.05, &truth);
    const std::string stereo = scratchPath("long-stereo.wav");
    vellmoor::beats::testing::run("sox '" + longSong + "' -c 2 '" + stereo + "'");
    const double baseMb = childPeakMb(stereo, true, true);
    const double oursMb = childPeakMb(stereo, true);
    const double aubioMb = childPeakMb(stereo, false);
    std::printf(
        "peak resident memory on a 9.5-minute stereo song read through the layer: ours "
        "%.0f MB, aubio %.0f MB (each in a process of its own, the layer loaded; %.0f MB before "
        "either starts)\n",
        oursMb, aubioMb, baseMb);
    AudioLib::UnloadAudioLibrary();
    return 0;
}
