// Corrections of a beat grid by hand: halve, double, nudge, set the downbeat, straighten, tap.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "BeatGridEdit.h"

namespace vellmoor::beats {
namespace {

void expectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k], want[k], 0.01) << what << ", beat " << k;
    }
}

TEST(BeatGridEdit, EachCorrectionGivesTheGridItNames)
{
    const std::vector<double> grid{100, 600, 1100, 1600, 2100};
    expectNear(halveTempo(grid), {100, 1100, 2100}, "halve: every other beat from the first");
    expectNear(doubleTempo(grid), {100, 350, 600, 850, 1100, 1350, 1600, 1850, 2100},
               "double: a beat halfway between every two");
    expectNear(nudgeBeats(grid, 10), {110, 610, 1110, 1610, 2110}, "nudge later by 10 ms");
    expectNear(nudgeBeats(grid, -10), {90, 590, 1090, 1590, 2090}, "nudge earlier by 10 ms");
    expectNear(nudgeBeats({5, 505}, -10), {495}, "a beat nudged before 0 is dropped");
    expectNear(setDownbeat(grid, 1180), {180, 680, 1180, 1680, 2180},
               "downbeat: the nearest beat moves onto the point, the grid with it");
    expectNear(setDownbeat(grid, 560), {60, 560, 1060, 1560, 2060}, "downbeat before a beat");
    expectNear(straightenBeats({105, 590, 1100, 1610, 2095}), {100, 600, 1100, 1600, 2100},
               "straighten: the line through wobbling beats");
    expectNear(halveTempo({}), {}, "nothing to halve");
    expectNear(setDownbeat({}, 100), {}, "no grid to move");
    EXPECT_NEAR(tempoOf(grid), 120.0, 1e-9);
    EXPECT_NEAR(tempoOf(doubleTempo(grid)), 240.0, 1e-9);
    EXPECT_EQ(tempoOf({500}), 0.0);
}

TEST(BeatGridEdit, TapsSetTempoAndPhaseFromFourOn)
{
    // Taps a little off a 128 BPM grid whose beats fall on 200 + k * 468.75 ms.
    const double period = 60000.0 / 128;
    const std::vector<double> taps{200 + 10 * period + 4, 200 + 11 * period - 3,
                                   200 + 12 * period + 2, 200 + 13 * period - 2,
                                   200 + 15 * period + 1}; // one beat not tapped
    const std::vector<double> grid = gridFromTaps(taps, 10000);
    ASSERT_FALSE(grid.empty());
    EXPECT_NEAR(tempoOf(grid), 128.0, 0.3);
    EXPECT_NEAR(grid.front(), 200.0, 5.0) << "the phase carried back to the song's start";
    EXPECT_LE(grid.back(), 10000.0);
    EXPECT_GT(grid.back(), 10000.0 - period);

    EXPECT_TRUE(gridFromTaps({0, 500, 1000}, 10000).empty()) << "three taps are too few";
    EXPECT_TRUE(gridFromTaps({0, 1000, 500, 1500}, 10000).empty()) << "taps out of order";
    EXPECT_TRUE(gridFromTaps({700, 700, 700, 700}, 10000).empty()) << "taps all at once";
}

TEST(BeatGridEdit, TapsGatherIntoRunsThatAPauseOrARestartEnds)
{
    struct Tap
    {
        double ms;
        bool fresh; // begins a run
        int run;
        size_t count; // taps in the run afterwards
    } taps[] = {
        {1000, true, 1, 1},  {1500, false, 1, 2},
        {2000, false, 1, 3}, {4001, true, 2, 1}, // more than two seconds after the last: a new run
        {6001, false, 2, 2},                     // exactly two seconds still counts
        {6001, true, 3, 1}, // the same moment twice: the song cannot have gone on
        {300, true, 4, 1},  // before the last: the song started over
    };
    TapRun r;
    EXPECT_EQ(r.run(), 0);
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.ms);
        EXPECT_EQ(r.tap(t.ms), t.fresh);
        EXPECT_EQ(r.run(), t.run);
        ASSERT_EQ(r.taps().size(), t.count);
        EXPECT_EQ(r.taps().back(), t.ms);
    }
}

} // namespace
} // namespace vellmoor::beats
