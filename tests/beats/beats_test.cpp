// Beat detection on sounds made with sox, read through the real audio layer's decode streams.
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioLibrary.h"
#include "BeatDetect.h"
#include "SoundAnalysis.h"
#include "SoxTracks.h"

namespace vellmoor::beats {
namespace {

using testing::clickTrack;
using testing::Pattern;
using testing::patternTrack;
using testing::run;
using testing::scratchPath;

// The layer loaded from the build, started on its silent sink.
class Layer : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, so no test runs against a layer that is only
    // half up; TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(testing::haveProgram("sox"))
            << "sox is not installed (scripts/install-deps.sh installs it); these tests need it";
        ASSERT_TRUE(AudioLib::LoadAudioLibrary(REAL_LAYER_PATH));
        ASSERT_TRUE(AudioLib::HasSoundLaneCalls());
        // Device 0 is the BASS "no sound" device, so the tests need no sound card; 44100 is the
        // device's rate, while a decoded file keeps its own.
        ASSERT_NE(AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr), 0);
    }
    void TearDown() override { AudioLib::UnloadAudioLibrary(); }
};

// Distance from t to the nearest of `expected`.
double nearest(const std::vector<double>& expected, double t)
{
    // With nothing to compare against, the huge start value is returned, so an empty list fails
    // the distance checks instead of passing them.
    double best = 1e300;
    for (const double e : expected) {
        best = std::min(best, std::abs(e - t));
    }
    return best;
}

// Beats and clicks are compared both ways: every beat must lie near a click, and nearly every
// click must have a beat. A grid at half tempo would pass the first check alone, and one at double
// tempo the second.
TEST_F(Layer, ClickTracksGiveTheirTempoAndEveryClickAsABeat)
{
    struct Case
    {
        const char* file;
        double bpm;
        int channels;
        double noise;
    };
    std::vector<Case> cases{
        {"c90.wav", 90, 1, 0.0},  {"c120.wav", 120, 1, 0.0}, {"c150.wav", 150, 1, 0.0},
        {"c90.ogg", 90, 2, 0.0},  {"c120.ogg", 120, 2, 0.0}, {"c150.ogg", 150, 2, 0.0},
        {"n120.wav", 120, 1, 0.05}, // under steady noise
    };
    // Without lame the wav and ogg cases still run, but the test is marked failed so that the gap
    // in coverage shows.
    if (testing::haveProgram("lame")) {
        for (const double bpm : {90.0, 120.0, 150.0}) {
            cases.push_back({bpm == 90 ? "c90.mp3" : bpm == 120 ? "c120.mp3" : "c150.mp3", bpm, 2, 0.0});
        }
    } else {
        ADD_FAILURE() << "lame is not installed; the mp3 cases did not run";
    }
    constexpr double kLead = 0.37;
    constexpr double kSeconds = 20.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // 20 seconds' worth of beats: 30 at 90 BPM, 40 at 120 and 50 at 150.
        const int beats = static_cast<int>(kSeconds * c.bpm / 60.0);
        const std::string path = clickTrack(c.file, c.bpm, beats, kLead, c.channels, c.noise);
        std::vector<double> clicks;
        for (int k = 0; k < beats; ++k) {
            // The same lead and period that clickTrack builds the file from, in milliseconds: at
            // 90 BPM the clicks fall on 370, 1036.7, 1703.3 and so on.
            clicks.push_back(1000.0 * (kLead + k * 60.0 / c.bpm));
        }
        const SoundAnalysis a = analyseSound(path, 0.005);
        ASSERT_EQ(a.status, DecodeStatus::Ok);
        EXPECT_EQ(a.rate, 44100);
        const BeatResult& r = a.beats;
        ASSERT_TRUE(r.confident);
        EXPECT_NEAR(r.bpm, c.bpm, 1.0);
        double worst = 0.0;
        // Only the worst distance is kept, so a failure gives one figure for the file instead of a
        // line per beat.
        for (const double b : r.beatsMs) {
            worst = std::max(worst, nearest(clicks, b));
        }
        EXPECT_LE(worst, 15.0) << "a beat off every click by " << worst << " ms";
        size_t found = 0;
        for (const double click : clicks) {
            found += nearest(r.beatsMs, click) <= 15.0 ? 1 : 0;
        }
        // One click may go without a beat, for instance at an edge of the track.
        EXPECT_GE(found, clicks.size() - 1) << "clicks without a beat";
        // Onsets are counted, not placed: for 40 clicks, 39 to 42 are accepted, which leaves
        // little room for noise or codec artefacts to pass as hits.
        EXPECT_GE(r.onsetsMs.size(), clicks.size() - 1);
        EXPECT_LE(r.onsetsMs.size(), clicks.size() + 2);
    }
}

// Steady, random and gliding sounds must not yield a tempo. When the result is not confident, the
// tempo must also be 0 and the beat list empty, so a caller finds no leftover guess in it.
TEST_F(Layer, ASoundWithoutABeatIsNotConfident)
{
    struct Case
    {
        const char* name;
        std::string synth; // sox's synth arguments after the length; empty for silence
    };
    const std::vector<Case> cases{
        {"white noise", "whitenoise vol 0.5"},
        {"pink noise", "pinknoise vol 0.5"},
        {"held tone", "sine 440 vol 0.5"},
        {"held chord", "sine 220 sine 330 vol 0.4"},
        {"rising tone", "sine 200-2000 vol 0.5"},
        {"silence", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchPath(std::string(c.name) + ".wav");
        // The null input is endless silence, so trimming it to 15 seconds makes the silent file;
        // the other cases let synth set the same length.
        run("sox -R -n -r 44100 -c 1 -b 16 '" + path + "' " +
            (c.synth.empty() ? std::string("trim 0 15") : "synth 15 " + c.synth));
        const SoundAnalysis a = analyseSound(path, 0.01);
        ASSERT_EQ(a.status, DecodeStatus::Ok);
        EXPECT_FALSE(a.beats.confident) << "invented " << a.beats.bpm << " BPM";
        EXPECT_EQ(a.beats.bpm, 0.0);
        EXPECT_TRUE(a.beats.beatsMs.empty());
    }
}

TEST_F(Layer, DecodingReportsProgressAndStopsWhenCancelled)
{
    const std::string path = clickTrack("progress.ogg", 120, 240, 0.0, 2); // 2 minutes
    std::vector<double> seen;
    std::atomic<bool> cancel{false};
    size_t samples = 0;
    DecodeControl control;
    control.progress = [&](double p) { seen.push_back(p); };
    int rate = 0;
    ASSERT_EQ(decodeMonoChunks(path, [&](const float*, size_t n) { samples += n; }, &rate, control),
              DecodeStatus::Ok);
    // The file is stereo, yet the count is 120 s times 44100: the callback gets one mono value per
    // frame, and no frame is lost or repeated at a chunk's edge.
    EXPECT_EQ(samples, 120u * 44100u);
    ASSERT_GE(seen.size(), 10u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
    // Exactly 1.0 is reported once, at the end, so a progress bar cannot look finished while
    // decoding goes on.
    EXPECT_LT(seen[seen.size() - 2], 1.0);

    // The same control is used again, now with a flag to watch; the sample count starts over
    // because the first pass filled it.
    control.cancel = &cancel;
    samples = 0;
    // Raising the flag from the progress callback ties the cancel to a place in the file, not to
    // elapsed time, so the speed of the machine does not matter.
    control.progress = [&](double p) {
        if (p > 0.25) {
            cancel = true;
        }
    };
    EXPECT_EQ(decodeMonoChunks(path, [&](const float*, size_t n) { samples += n; }, &rate, control),
              DecodeStatus::Cancelled);
    // The cancel comes just past a quarter, and decoding must stop before half, 2,646,000 samples;
    // this allows for the chunk in hand but not for running on to the end.
    EXPECT_LT(samples, 120u * 44100u / 2) << "went on after the cancel";
}

TEST_F(Layer, WhatIsNoSoundIsUnreadableAndNoLayerIsSaid)
{
    const std::string text = scratchPath("notes.mp3");
    run("echo 'not a sound' > '" + text + "'");
    // An .mp3 name with no sound behind it, a path that does not exist and a folder all give the
    // same status, from both entry points.
    for (const std::string& path : {text, scratchPath("missing.wav"), testing::scratchDir()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(analyseSound(path, 0.01).status, DecodeStatus::Unreadable);
        EXPECT_EQ(decodeMono(path).status, DecodeStatus::Unreadable);
    }
    // A readable file, made before the unload, so that the status below can only come from the
    // layer being gone.
    const std::string good = clickTrack("tiny.wav", 120, 2, 0.0);
    AudioLib::UnloadAudioLibrary();
    EXPECT_EQ(analyseSound(good, 0.01).status, DecodeStatus::NoLayer);
}

TEST_F(Layer, MonoIsTheMeanOfTheChannelsAndTheEnvelopeFollowsIt)
{
    // Left a 0.5 tone, right silent: the mono peak is 0.25.
    const std::string path = scratchPath("left.wav");
    // The remix keeps the tone as channel 1 and makes channel 2 silent, so the mean is (0.5 + 0) /
    // 2 = 0.25. Summing the channels or taking only the left would give 0.5.
    run("sox -n -r 8000 -c 2 -b 16 '" + path + "' synth 1 sine 100 vol 0.5 remix 1 0");
    const MonoSound mono = decodeMono(path);
    ASSERT_EQ(mono.status, DecodeStatus::Ok);
    // The file's own rate comes back, not the 44100 the device was started with.
    EXPECT_EQ(mono.rate, 8000);
    ASSERT_EQ(mono.samples.size(), 8000u);
    const SoundAnalysis a = analyseSound(path, 0.1); // 800-sample blocks
    EXPECT_EQ(a.frames, 8000);
    EXPECT_EQ(a.peakBlock, 800u);
    ASSERT_EQ(a.peaks.size(), 10u);
    // At 8000 Hz a 100 Hz tone takes 80 samples a cycle, so each block holds ten whole cycles and
    // reaches both extremes.
    for (const PeakPair& p : a.peaks) {
        EXPECT_NEAR(p.max, 0.25f, 0.01f);
        EXPECT_NEAR(p.min, -0.25f, 0.01f);
    }
}

TEST(PeakEnvelope, ChunksOfAnySizeGiveTheSameBlocks)
{
    const std::vector<float> x{0.1f, -0.2f, 0.3f, 0.0f, -0.9f, 0.4f, 0.5f, 0.2f, -0.1f, 0.7f};
    // Blocks of three: the values split after 0.3, 0.4 and -0.1, leaving 0.7 alone in the fourth.
    const std::vector<PeakPair> whole = peakEnvelope(x.data(), x.size(), 3);
    ASSERT_EQ(whole.size(), 4u) << "three full blocks and a short last one";
    // Pairs are minimum, then maximum. The lone 0.7 must be both; an envelope that began each
    // block at 0 would give a minimum of 0. Exact comparison works because the extremes are
    // samples copied unchanged.
    const std::vector<std::pair<float, float>> expected{
        {-0.2f, 0.3f}, {-0.9f, 0.4f}, {-0.1f, 0.5f}, {0.7f, 0.7f}};
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].min, expected[i].first) << i;
        EXPECT_EQ(whole[i].max, expected[i].second) << i;
    }
    // The pieces fall across the block edges: with pieces of 2, the second holds the last sample
    // of block 0 and the first of block 1; one of 7 fills two blocks and begins a third.
    for (const size_t piece : {1u, 2u, 4u, 7u}) {
        PeakEnvelope e(3);
        for (size_t at = 0; at < x.size(); at += piece) {
            e.add(x.data() + at, std::min(piece, x.size() - at));
        }
        // Asking for the peaks must include the unfinished last block, since ten samples never
        // fill the fourth.
        const auto got = e.peaks();
        ASSERT_EQ(got.size(), whole.size()) << piece;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].min, whole[i].min) << piece;
            EXPECT_EQ(got[i].max, whole[i].max) << piece;
        }
    }
    EXPECT_TRUE(peakEnvelope(x.data(), 0, 3).empty());
}

// Clicks at 120 BPM with every fifth one left out (a rest): the beats go on through the rests.
std::string clicksWithRests(std::vector<double>* truthMs)
{
    // Half a second in samples, 22050, which is one beat at 120 BPM.
    const long period = testing::kPatternRate / 2;
    const std::string click = testing::hitFile("click", 0);
    std::string mix = "sox -m";
    const std::string silence = scratchPath("rests.silence.wav");
    // This silent bed sets the length of the mix. Without it the unit would end with the fourth
    // click, and every repeat would come in too early.
    run("sox -R -r 44100 -c 1 -n -b 16 '" + silence + "' trim 0 " + std::to_string(5 * period) +
        "s");
    // An explicit volume of 1 stops sox from scaling each input down by the number of files mixed.
    mix += " -v 1 '" + silence + "'";
    // Four clicks for five beats: the beat at 4 * period stays empty.
    for (int k = 0; k < 4; ++k) {
        const std::string placed = scratchPath("rests.hit" + std::to_string(k) + ".wav");
        run("sox '" + click + "' '" + placed + "' pad " + std::to_string(k * period) + "s");
        mix += " -v 1 '" + placed + "'";
    }
    const std::string unit = scratchPath("rests.unit.wav");
    run(mix + " '" + unit + "' trim 0 " + std::to_string(5 * period) + "s");
    const std::string path = scratchPath("rests.wav");
    // Seven repeats after the first pass make eight units of five beats, 40 beats in 20 seconds.
    run("sox '" + unit + "' '" + path + "' repeat 7");
    truthMs->clear();
    // The rests count as beats too: 2000 ms is in the truth although nothing sounds there.
    for (int k = 0; k < 40; ++k) {
        truthMs->push_back(500.0 * k);
    }
    return path;
}

// Drum patterns with a known truth, made with sox, read through the layer. A representative
// tempo or three per pattern here (the benchmark runs every tempo): the tempo within 1 BPM
// without an octave error (174 may read as 87), at least 95 % of the true beats with a beat
// within 15 ms, no beat off the truth, every gap within 10 ms of the true one, and after a
// tempo change the new grid within 4 beats.
TEST_F(Layer, DrumPatternsGiveTheirTempoAndBeatsOnASteadyGrid)
{
    struct Case
    {
        Pattern pattern;
        double bpm;
        int timbre;
        double noise;
        double bpm2 = 0.0; // a tempo change halfway
        const char* special = nullptr;
    };
    const std::vector<Case> cases{
        {Pattern::Clicks, 60, 0, 0.0},
        {Pattern::Clicks, 128, 1, 0.05}, // noise-burst hits under noise
        {Pattern::Clicks, 174, 1, 0.0},
        {Pattern::Kick, 70, 1, 0.0},
        {Pattern::Kick, 120, 0, 0.05},
        {Pattern::Kick, 160, 1, 0.0},
        {Pattern::KickBackbeat, 90, 0, 0.05},
        {Pattern::KickBackbeat, 128, 1, 0.0},
        {Pattern::KickBackbeat, 174, 0, 0.0},
        {Pattern::Rock, 100, 1, 0.05},
        {Pattern::Rock, 140, 0, 0.0},
        {Pattern::Rock, 160, 1, 0.0},
        {Pattern::KickOffbeatHat, 60, 0, 0.0},
        {Pattern::KickOffbeatHat, 110, 1, 0.05},
        {Pattern::KickOffbeatHat, 128, 0, 0.0},
        {Pattern::SwungHats, 70, 1, 0.0},
        {Pattern::SwungHats, 120, 0, 0.05},
        {Pattern::SwungHats, 174, 1, 0.0},
        {Pattern::KickBackbeat, 100, 0, 0.0, 130},
        {Pattern::KickOffbeatHat, 128, 1, 0.05, 90},
        {Pattern::Clicks, 120, 0, 0.0, 0.0, "a click at 0, then 8 s of silence"},
        {Pattern::Clicks, 120, 0, 0.0, 0.0, "every fifth click left out"},
    };
    // Numbers the files, so the working files that patternTrack derives from the name do not
    // collide between cases.
    int made = 0;
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.special != nullptr ? c.special : testing::patternName(c.pattern)) +
            " at " + std::to_string(static_cast<int>(c.bpm)) +
            (c.bpm2 > 0 ? "->" + std::to_string(static_cast<int>(c.bpm2)) : "") + " BPM, timbre " +
            std::to_string(c.timbre) + (c.noise > 0 ? ", under noise" : "");
        SCOPED_TRACE(name);
        const std::string file = "pattern" + std::to_string(made++) + ".wav";
        std::vector<double> truth;
        std::string path;
        const double lead = c.special != nullptr ? 0.0 : 0.37;
        // A tempo change gets 20 beats on each side; otherwise the track is about 20 seconds, cut
        // to whole beats: 42 at 128 BPM.
        const int beats = c.bpm2 > 0 ? 40 : static_cast<int>(20 * c.bpm / 60);
        if (c.special != nullptr && std::string(c.special).starts_with("every fifth")) {
            path = clicksWithRests(&truth);
        } else {
            path = patternTrack(file, c.pattern, c.bpm, beats, lead, c.timbre, c.noise, &truth,
                                c.bpm2, c.bpm2 > 0 ? beats / 2 : 0);
        }
        if (c.special != nullptr && std::string(c.special).starts_with("a click at 0")) {
            // Silence is added after the truth is known, so the truth stays as it was and a beat
            // carried on into the silence counts as an error.
            const std::string padded = scratchPath("silent-end.wav");
            run("sox '" + path + "' '" + padded + "' pad 0 8");
            path = padded;
        }
        const SoundAnalysis a = analyseSound(path, 0.01);
        ASSERT_EQ(a.status, DecodeStatus::Ok);
        const BeatResult& r = a.beats;
        ASSERT_TRUE(r.confident);
        // The octave allowance holds for 174 BPM alone; at any other tempo a halved reading fails.
        const bool half = c.bpm == 174 && std::abs(r.bpm - 87) <= 1.0;
        if (half) {
            // A half-tempo grid is held to every other true beat, counted from the first: 58 beats
            // become 29, and a grid on the ones between would fail.
            std::vector<double> every;
            for (size_t k = 0; k < truth.size(); k += 2) {
                every.push_back(truth[k]);
            }
            truth = every;
        } else {
            EXPECT_NEAR(r.bpm, c.bpm, 1.0);
        }
        // Without a change this index lies past the last beat, so none is treated as settling.
        const size_t changeAt = c.bpm2 > 0 ? static_cast<size_t>(beats / 2) : truth.size();
        if (c.bpm2 > 0) {
            ASSERT_EQ(r.tempoChanges.size(), 1u);
            EXPECT_NEAR(r.tempoChanges[0].bpm, c.bpm2, 1.0);
            // The reported place may be up to four beats of the new tempo away, about 1846 ms at
            // 130 BPM.
            EXPECT_NEAR(r.tempoChanges[0].atMs, truth[changeAt], 60000.0 / c.bpm2 * 4);
        } else {
            EXPECT_TRUE(r.tempoChanges.empty());
        }
        // Beats off the truth: none, except within 4 beats after a tempo change.
        size_t found = 0;
        for (size_t k = 0; k < truth.size(); ++k) {
            const bool settling = k >= changeAt && k < changeAt + 4;
            const bool hit = nearest(r.beatsMs, truth[k]) <= 15.0;
            // Settling beats count as found whether or not they were hit, so the share below
            // judges only the steady parts: of 40 beats, 38 must be found.
            found += hit || settling ? 1 : 0;
        }
        EXPECT_GE(static_cast<double>(found), 0.95 * static_cast<double>(truth.size()));
        // The settling span again, as times, because detected beats have no index into the truth.
        // With no change both ends are out of reach and every beat is checked.
        const double settleFrom = changeAt < truth.size() ? truth[changeAt] : 1e300;
        const double settleTo = changeAt + 4 < truth.size() ? truth[changeAt + 4] : 1e300;
        for (size_t i = 0; i < r.beatsMs.size(); ++i) {
            const double b = r.beatsMs[i];
            if (b > settleFrom - 15 && b < settleTo) {
                continue;
            }
            EXPECT_LE(nearest(truth, b), 15.0) << "a beat at " << b << " ms off the truth";
            const double before = i > 0 ? r.beatsMs[i - 1] : -1.0;
            // True for a gap that jumps from the old tempo over the whole settling span, which
            // matches neither period.
            const bool across = before < settleFrom - 15 && b >= settleFrom - 15;
            // A gap is measured only when both its beats lie on the same side of the change and
            // outside the settling span.
            if (i > 0 && !across && !(before > settleFrom - 15 && before < settleTo)) {
                const double gap = b - before;
                // The period follows the tempo in force at b, doubled for a half-tempo reading:
                // 60000 / 174 * 2 is about 689.7 ms.
                const double truePeriod =
                    60000.0 / (b < settleFrom ? c.bpm : c.bpm2) * (half ? 2 : 1);
                EXPECT_NEAR(gap, truePeriod, 10.0) << "the gap before " << b << " ms";
            }
        }
    }
}

} // namespace
} // namespace vellmoor::beats
