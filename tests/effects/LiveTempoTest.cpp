// The beats the Live sound window acts on (the analysis's or a tapped tempo's), the move to
// the next effect on a downbeat, and the recording of shown frames: all on made-up frames
// with a clock the test advances.
#include "LiveTempo.h"
#include "BeatLight.h"
#include "LiveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace effects {
namespace {

constexpr double BlockMs = 512 * 1000.0 / 44100;

// A run of analysis frames on the sound's clock; the test says which carry a beat.
struct Clock
{
    std::int64_t index = 0;
    AnalysisFrame next(bool beat = false, double tempoBpm = 0)
    {
        AnalysisFrame f;
        f.index = index++;
        f.blockMs = BlockMs;
        f.timeMs = static_cast<double>(f.index + 1) * BlockMs;
        f.beat = beat;
        f.tempoBpm = tempoBpm;
        return f;
    }
    double nowMs() const { return static_cast<double>(index) * BlockMs; }
};

// Times (ms) of the beats `tempo` gives over `blocks` blocks, the analysis's own flags
// coming from `analysisBeatEvery` blocks (0: none) at `analysisBpm`.
std::vector<double> beatsOver(LiveTempo& tempo, Clock& clock, int blocks, int analysisBeatEvery = 0,
                              double analysisBpm = 0)
{
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const bool analysisBeat = analysisBeatEvery > 0 && clock.index % analysisBeatEvery == 0;
        const AnalysisFrame f = clock.next(analysisBeat, analysisBeat ? analysisBpm : 0);
        if (tempo.feed(f))
            out.push_back(f.timeMs);
    }
    return out;
}

TEST(LiveTempo, WithoutTapsTheAnalysisBeatsPassThrough)
{
    LiveTempo tempo;
    Clock clock;
    const auto beats = beatsOver(tempo, clock, 200, 43, 120);
    ASSERT_EQ(beats.size(), 5u);
    EXPECT_NEAR(beats[1] - beats[0], 43 * BlockMs, 1e-6);
    EXPECT_EQ(tempo.bpm(), 120);
    EXPECT_FALSE(tempo.tapped());
}

TEST(LiveTempo, TapsSetTheTempoAndPhaseOfTheBeats)
{
    LiveTempo tempo;
    Clock clock;
    beatsOver(tempo, clock, 10);
    // Four taps 500 ms apart: 120 BPM, beats every 500 ms from the last tap on.
    const double first = clock.nowMs();
    for (int t = 0; t < 4; ++t) {
        tempo.tap(first + 500.0 * t);
    }
    EXPECT_TRUE(tempo.tapped());
    EXPECT_DOUBLE_EQ(tempo.bpm(), 120);
    const double lastTap = first + 1500;
    while (clock.nowMs() < lastTap + BlockMs)
        clock.next();
    const auto beats = beatsOver(tempo, clock, 500); // about 5.8 s, no beats of its own
    ASSERT_GE(beats.size(), 11u);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        // Each beat is shown with the block that holds it: no later than one block after.
        const double due = lastTap + 500.0 * static_cast<double>(i + 1);
        EXPECT_GE(beats[i], due) << i;
        EXPECT_LT(beats[i], due + BlockMs) << i;
    }
}

TEST(LiveTempo, TheAnalysisTakesOverOnceSureAndANewTapTakesBack)
{
    LiveTempo tempo;
    Clock clock;
    tempo.tap(0);
    tempo.tap(400); // 150 BPM tapped
    // The analysis hears beats at a wavering tempo: the taps keep ruling.
    for (int b = 0; b < 20; ++b) {
        const AnalysisFrame f = clock.next(true, b % 2 ? 130 : 100);
        tempo.feed(f);
    }
    EXPECT_TRUE(tempo.tapped());
    EXPECT_DOUBLE_EQ(tempo.bpm(), 150);
    // One beat short of sure, then sure.
    for (int b = 0; b < LiveTempo::ConfidentBeats - 1; ++b)
        tempo.feed(clock.next(true, 100 + b * 0.5));
    EXPECT_TRUE(tempo.tapped());
    EXPECT_TRUE(tempo.feed(clock.next(true, 101)));
    EXPECT_FALSE(tempo.tapped());
    EXPECT_DOUBLE_EQ(tempo.bpm(), 101);
    EXPECT_FALSE(tempo.feed(clock.next(false))) << "only the analysis's beats now";

    // A new tap count after a pause overrides the sure analysis again.
    const double now = clock.nowMs() + 5000;
    tempo.tap(now);
    tempo.tap(now + 1000);
    EXPECT_TRUE(tempo.tapped());
    EXPECT_DOUBLE_EQ(tempo.bpm(), 60);
}

TEST(LiveTempo, AFewTapsAfterAPauseStartANewCount)
{
    LiveTempo tempo;
    for (double t : {0.0, 500.0, 1000.0})
        tempo.tap(t);
    EXPECT_DOUBLE_EQ(tempo.bpm(), 120);
    for (double t : {5000.0, 5250.0})
        tempo.tap(t);
    EXPECT_DOUBLE_EQ(tempo.bpm(), 240) << "the old taps are not averaged in";
}

struct SwitchCase
{
    int bars;
    std::vector<int> beatBlocks; // blocks carrying a beat
    int blocks;
    std::vector<int> switchBlocks;
};

class Switching : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(Switching, MovesOnEveryNthDownbeatOnly)
{
    const SwitchCase c = GetParam();
    BeatSwitch sw;
    sw.setBars(c.bars);
    sw.setOn(true);
    std::vector<int> switched;
    for (int b = 0; b < c.blocks; ++b) {
        const bool beat =
            std::find(c.beatBlocks.begin(), c.beatBlocks.end(), b) != c.beatBlocks.end();
        if (sw.beat(beat))
            switched.push_back(b);
    }
    EXPECT_EQ(switched, c.switchBlocks);
}

std::vector<int> everyBlock(int from, int step, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(from + i * step);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Bars, Switching,
    ::testing::Values(
        // One bar: beats 0..12 at blocks 5, 15, ...: the 5th, 9th, 13th beat are downbeats.
        SwitchCase{1, everyBlock(5, 10, 13), 200, {45, 85, 125}},
        // Two bars: every eighth beat after the first.
        SwitchCase{2, everyBlock(0, 3, 17), 60, {24, 48}},
        // Beats that are not evenly spaced still count as beats.
        SwitchCase{1, {1, 2, 10, 11, 30, 31, 32, 50, 51}, 60, {30, 51}},
        // No beats, no switching.
        SwitchCase{1, {}, 100, {}}));

TEST(BeatSwitch, OffOrChangedStartsTheCountAnew)
{
    BeatSwitch sw;
    sw.setBars(1);
    for (int b = 0; b < 10; ++b)
        EXPECT_FALSE(sw.beat(true)) << "off";
    sw.setOn(true);
    for (int b = 0; b < 3; ++b)
        EXPECT_FALSE(sw.beat(true));
    sw.setBars(2); // the count restarts: this beat is the first downbeat
    for (int b = 0; b < 8; ++b)
        EXPECT_FALSE(sw.beat(true)) << b;
    EXPECT_TRUE(sw.beat(true));
    sw.setBars(0);
    EXPECT_EQ(sw.bars(), 1);
    EXPECT_EQ(BeatSwitch::nextIndex(6, 7), 0);
    EXPECT_EQ(BeatSwitch::nextIndex(2, 7), 3);
}

CubeBuffer cubeWith(std::uint8_t value)
{
    CubeBuffer c{};
    c.fill(value);
    return c;
}

// The beat light over the sound the window shows: each step is (beat in it?, sound shown up
// to ms, light expected on?).
TEST(BeatLight, EveryBeatLightsItForItsTimeFromWhenItIsShown)
{
    struct Step
    {
        bool beat;
        double shownMs;
        bool lit;
    };
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"shown as it comes", {{false, 900, false}, {true, 1000, true}, {false, 1050, true},
                               {false, 1099, true}, {false, 1100, false}}},
        {"shown late, the beat long past",
         {{true, 1300, true}, {false, 1399, true}, {false, 1400, false}}},
        {"a beat while lit lights it anew",
         {{true, 1000, true}, {true, 1080, true}, {false, 1150, true}, {false, 1180, false}}},
        {"no beat, no light", {{false, 0, false}, {false, 5000, false}}},
    };
    for (const auto& c : cases) {
        BeatLight light(100);
        for (const Step& step : c.steps) {
            if (step.beat)
                light.beat();
            EXPECT_EQ(light.show(step.shownMs), step.lit) << c.what << ", at " << step.shownMs;
        }
    }
    // Listening again starts the sound's time at 0: a light of the last run stays out.
    BeatLight light(100);
    light.beat();
    ASSERT_TRUE(light.show(60000));
    light.reset();
    EXPECT_FALSE(light.show(12));
}

TEST(LiveRecording, KeepsEachShownFrameWithHowLongItStayed)
{
    LiveRecording rec(100);
    // Frames shown on the sound's clock, unevenly (the window's timer is not exact), one
    // block of 11.61 ms at a time or several at once.
    const std::vector<double> shownAt{1000.0, 1011.61, 1023.22, 1058.05, 1069.66, 1081.27};
    for (std::size_t i = 0; i < shownAt.size(); ++i)
        ASSERT_TRUE(rec.add(cubeWith(static_cast<std::uint8_t>(i + 1)), shownAt[i]));
    const auto frames = rec.finish(1092.88);
    ASSERT_EQ(frames.size(), shownAt.size());
    std::vector<int> durations;
    int total = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].cube, cubeWith(static_cast<std::uint8_t>(i + 1)));
        durations.push_back(frames[i].durationMs);
        total += frames[i].durationMs;
    }
    EXPECT_EQ(durations, (std::vector<int>{12, 11, 35, 12, 11, 12}));
    EXPECT_EQ(total, 93) << "the whole time recorded, rounding not piling up";
    EXPECT_EQ(rec.count(), 0) << "finished recordings start empty";
}

TEST(LiveRecording, NeverKeepsMoreThanTheRoomLeft)
{
    for (int room : {0, 1, 5}) {
        LiveRecording rec(room);
        int kept = 0;
        for (int i = 0; i < 10; ++i)
            kept += rec.add(cubeWith(1), i * 10.0) ? 1 : 0;
        EXPECT_EQ(kept, room);
        EXPECT_EQ(rec.full(), true);
        const auto frames = rec.finish(1000);
        ASSERT_EQ(static_cast<int>(frames.size()), room);
        if (room > 0) {
            EXPECT_EQ(frames.back().durationMs, 1000 - (room - 1) * 10)
                << "the last kept frame lasts until the recording ends";
        }
    }
}

TEST(LiveRecording, DurationsStayWithinWhatAFrameHolds)
{
    LiveRecording rec(10);
    rec.add(cubeWith(1), 0);
    rec.add(cubeWith(2), 0.2); // shown twice within a millisecond
    rec.add(cubeWith(3), 100000);
    const auto frames = rec.finish(100000);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].durationMs, 1);
    EXPECT_EQ(frames[1].durationMs, 65535);
    EXPECT_EQ(frames[2].durationMs, 1);
}

} // namespace
} // namespace effects
