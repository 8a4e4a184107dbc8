// Frame durations from beats: fitting selected frames, and one frame per beat.
#include <vector>

#include <gtest/gtest.h>

#include "BeatFit.h"

namespace vellmoor::beats {
namespace {

// A selected frame is stretched or cut to end on the first beat after its start. That start is the
// sum of the durations before it, as already changed, so an early frame's new length moves all the
// later ones.
TEST(FitDurationsToBeats, EachSelectedFrameEndsOnTheNextBeat)
{
    // The fractions matter: a frame starting at 500 has to count 500.4 as the beat it stands on
    // and go on to 1000, or it would get no length.
    const std::vector<double> beats{500.4, 1000.0, 1499.6, 2000.0, 2500.0};
    struct Case
    {
        const char* name;
        std::vector<int> durations;
        std::vector<size_t> selected;
        std::vector<int> expected;
    };
    // The third case traced: frame 0 grows from 300 to 500, frame 1 keeps its 100 and runs to 600,
    // and frame 2 needs 400 to reach 1000.
    const std::vector<Case> cases{
        {"all frames: each starts on a beat, rounded to whole ms",
         {100, 100, 100, 100}, {0, 1, 2, 3}, {500, 500, 500, 500}},
        {"a start on a beat moves to the next one",
         {500, 100, 100}, {1}, {500, 500, 100}},
        {"unselected frames keep theirs and shift the later starts",
         {300, 100, 100, 100}, {0, 2}, {500, 100, 400, 100}},
        {"order of the selection does not matter", {300, 100, 100, 100}, {2, 0}, {500, 100, 400, 100}},
        {"no beat after the start: unchanged", {2600, 100}, {1}, {2600, 100}},
        {"indices past the end are ignored", {100}, {0, 7}, {500}},
        {"nothing selected", {100, 100}, {}, {100, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitDurationsToBeats(c.durations, c.selected, beats), c.expected) << c.name;
    }
}

TEST(FitDurationsToBeats, DurationsStayWithinTheFrameLimits)
{
    // A beat 70 s away cannot be reached by one frame; beats closer than 1 ms still advance.
    EXPECT_EQ(fitDurationsToBeats({100}, {0}, {70000.0}), std::vector<int>{65535});
    // From 0, the beat at 0.2 rounds to the start itself, so the frame ends at 1; from 1, the beat
    // at 1.4 is passed over likewise and 2.0 is taken.
    EXPECT_EQ(fitDurationsToBeats({10, 10}, {0, 1}, {0.2, 1.0, 1.4, 2.0}),
              (std::vector<int>{1, 1}));
    EXPECT_EQ(fitDurationsToBeats({10}, {0}, {}), std::vector<int>{10});
}

// A frame lasts from one whole-millisecond start to the next; the last has no beat after it and
// repeats the length before it.
TEST(FramePerBeat, AnIntroFrameThenOneFrameOnEveryBeatHalfBeatOrBar)
{
    using D = BeatDivision;
    struct Case
    {
        const char* name;
        D division;
        std::vector<double> beats;
        std::vector<int> expected;
    };
    const std::vector<double> late{572.0, 1027.0, 1482.0, 1937.0, 2392.0, 2847.0};
    // Rounding starts instead of gaps gives 0, 333, 667, 1000, hence 333, 334, 333. Bars take
    // beats 0 and 4 of the late grid: 2392 - 572 = 1820. A single beat at 0 has no length to copy
    // and gets the minimum, 1 ms.
    const std::vector<Case> cases{
        {"an intro before the first beat gets a frame",
         D::Beat,
         late,
         {572, 455, 455, 455, 455, 455, 455}},
        {"a first beat at 0 needs no intro", D::Beat, {0.0, 500.0, 1000.0}, {500, 500, 500}},
        {"rounded starts do not drift", D::Beat, {0.0, 333.3, 666.7, 1000.0}, {333, 334, 333, 333}},
        {"unsorted and repeated beats", D::Beat, {1000.0, 0.0, 500.0, 500.0}, {500, 500, 500}},
        {"one beat: the intro, then a frame as long", D::Beat, {250.0}, {250, 250}},
        {"one beat at zero", D::Beat, {0.0}, {1}},
        {"none", D::Beat, {}, {}},
        {"gap longer than a frame can last", D::Beat, {0.0, 100000.0}, {65535, 65535}},
        {"half-beats: halfway between beats, the last half as long",
         D::HalfBeat,
         {500.0, 1000.0, 1500.0},
         {500, 250, 250, 250, 250, 250}},
        {"half-beats of an odd gap round down", D::HalfBeat, {0.0, 501.0}, {250, 251, 250}},
        {"bars: every fourth beat from the first", D::Bar, late, {572, 1820, 1820}},
        {"bars without an intro", D::Bar, {0.0, 500.0, 1000.0, 1500.0, 2000.0}, {2000, 2000}},
        {"a lone bar lasts four of its beats", D::Bar, {0.0, 500.0}, {2000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framesOnBeats(c.beats, c.division), c.expected) << c.name;
    }
}

} // namespace
} // namespace vellmoor::beats
