// The strip's overview and time ruler as arithmetic: zoom steps, what a pixel column of many
// frames shows, and where the ruler puts its ticks and what it writes.
#include "StripOverview.h"
#include "FrameSelection.h"
#include "Sequence.h"
#include "TimeAxis.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace StripOverview;

TEST(StripOverview, ZoomStepsHalveDownToTheFitAndNeverSkipTheThumbnails)
{
    const struct
    {
        double scale, fit, in, out;
    } cases[] = {
        {4, 0.1, 4, 3},        // the largest zoom stays; out goes down by one
        {2, 0.1, 3, 1},        //
        {1, 0.1, 2, 0.5},      // out of the thumbnails halves
        {0.5, 0.1, 1, 0.25},   //
        {0.15, 0.1, 0.3, 0.1}, // the last step out lands on the fit, not below it
        {0.1, 0.1, 0.2, 0.1},  // at the fit: no further out
        {0.75, 0.1, 1, 0.375}, // in from between: capped at 1, not 1.5
        {1, 1, 2, 1},          // a strip that fits at zoom 1 has no overview
        {1.0 / 3, 0.01, 2.0 / 3, 1.0 / 6},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(zoomedIn(c.scale, 4), c.in) << c.scale;
        EXPECT_DOUBLE_EQ(zoomedOut(c.scale, c.fit), c.out) << c.scale;
    }
    EXPECT_DOUBLE_EQ(fitScale(1000, 900), 0.9);
    EXPECT_DOUBLE_EQ(fitScale(900, 900), 1);
    EXPECT_DOUBLE_EQ(fitScale(500, 900), 1);
    EXPECT_DOUBLE_EQ(fitScale(100'000 * 225.0, 900), 900 / (100'000 * 225.0));
}

// Frame i lights i LEDs (0, 1, ... 7); frames 2 and 5 are selected, 5 current.
struct Fixture
{
    Sequence sequence;
    FrameSelection selection;
    Summary summary;
    Fixture()
    {
        std::vector<Frame> frames;
        for (int i = 0; i < 8; ++i) {
            CubeBuffer cube{};
            for (int j = 0; j < i; ++j)
                cube[static_cast<std::size_t>(j * 7)] = 1;
            frames.push_back({cube, 100});
        }
        sequence = Sequence(std::move(frames));
        selection.reset(8, 5);
        selection.toggle(2);
        summary.rebuild(sequence, selection);
    }
};

TEST(StripOverview, APixelColumnSumsUpTheFramesInIt)
{
    const Fixture f;
    EXPECT_EQ(litCount(f.sequence.frame(7).cube.data()), 7);
    EXPECT_DOUBLE_EQ(f.summary.litMean(0, 7), 28.0 / 8 / 512);
    EXPECT_DOUBLE_EQ(f.summary.litMean(6, 99), 13.0 / 2 / 512) << "clamped to the strip";
    EXPECT_EQ(f.summary.selectedIn(0, 4), 1);
    EXPECT_EQ(f.summary.selectedIn(3, 4), 0);

    // Half a pixel per frame: two frames in each of four columns.
    const std::vector<std::uint16_t> durations(8, 100);
    const TimeAxis half = TimeAxis::evenSlots(durations, 0.5);
    const struct
    {
        int x, first, last;
        double lit;
        bool selected, current;
    } columns[] = {
        {0, 0, 1, 1.0 / 2 / 512, false, false},
        {1, 2, 3, 5.0 / 2 / 512, true, false},
        {2, 4, 5, 9.0 / 2 / 512, true, true},
        {3, 6, 7, 13.0 / 2 / 512, false, false},
        {4, 0, -1, 0, false, false}, // past the strip's end
    };
    for (const auto& c : columns) {
        const Column col = column(half, f.summary, 5, c.x);
        EXPECT_EQ(col.first, c.first) << c.x;
        EXPECT_EQ(col.last, c.last) << c.x;
        EXPECT_DOUBLE_EQ(col.lit, c.lit) << c.x;
        EXPECT_EQ(col.selected, c.selected) << c.x;
        EXPECT_EQ(col.current, c.current) << c.x;
    }
    // Three pixels per frame: each frame alone in its columns.
    const TimeAxis wide = TimeAxis::evenSlots(durations, 3);
    EXPECT_EQ(column(wide, f.summary, 5, 16).first, 5);
    EXPECT_EQ(column(wide, f.summary, 5, 16).last, 5);
    EXPECT_TRUE(column(wide, f.summary, 5, 16).current);
    EXPECT_FALSE(column(wide, f.summary, 5, 18).current);
}

// The summary of a strip, rebuilt after each change, against one made afresh: a picture
// counted before must be counted again exactly when it changed, wherever it moved.
TEST(StripOverview, ARebuiltSummaryFollowsEveryChangeOfThePictures)
{
    Fixture f;
    const auto lit = [](int n) {
        CubeBuffer cube{};
        for (int j = 0; j < n; ++j)
            cube[static_cast<std::size_t>(j)] = 1;
        return Frame{cube, 100};
    };
    const struct
    {
        const char* change;
        std::function<void(Sequence&)> apply;
    } changes[] = {
        {"a picture edited", [](Sequence& s) {
             SharedCube cube = s.frame(3).cube;
             cube[400] = 9;
             s.setCube(3, cube);
         }},
        {"a frame inserted at the front", [&](Sequence& s) { s.insert(0, lit(40)); }},
        {"a dark frame inserted", [](Sequence& s) { s.insert(2, Frame{}); }},
        {"the first frame removed", [](Sequence& s) { s.remove(0); }},
        {"the last frame moved to the front", [](Sequence& s) { s.move(s.count() - 1, 0); }},
        {"a frame given another's picture",
         [](Sequence& s) { s.setCube(1, s.frame(s.count() - 1).cube); }},
        {"a frame darkened", [](Sequence& s) { s.setCube(4, SharedCube()); }},
        {"frames removed from the end", [](Sequence& s) {
             s.remove(s.count() - 1);
             s.remove(s.count() - 1);
         }},
    };
    for (const auto& c : changes) {
        c.apply(f.sequence);
        f.selection.reset(f.sequence.count(), 0);
        f.summary.rebuild(f.sequence, f.selection);
        Summary fresh;
        fresh.rebuild(f.sequence, f.selection);
        ASSERT_EQ(f.summary.count(), f.sequence.count()) << c.change;
        for (int i = 0; i < f.sequence.count(); ++i)
            EXPECT_DOUBLE_EQ(f.summary.litMean(i, i), fresh.litMean(i, i))
                << c.change << ", frame " << i;
    }
}

TEST(StripOverview, LitCountCountsEveryNonZeroByteWhateverItsValue)
{
    CubeBuffer cube{};
    EXPECT_EQ(litCount(cube.data()), 0);
    const std::pair<int, std::uint8_t> lit[] = {{0, 1},   {7, 0x80},   {8, 0xff},   {9, 0x7f},
                                                {255, 2}, {256, 0x81}, {510, 0x40}, {511, 0xfe}};
    for (const auto& [at, value] : lit)
        cube[static_cast<std::size_t>(at)] = value;
    EXPECT_EQ(litCount(cube.data()), 8);
    cube.fill(0xff);
    EXPECT_EQ(litCount(cube.data()), CubeBytes);
}

TEST(StripOverview, BarsShadeFromDarkToTheLitYellow)
{
    const Rgb dark = shade(0);
    const Rgb some = shade(0.05);
    const Rgb full = shade(1);
    EXPECT_EQ(full.r, 255);
    EXPECT_EQ(full.g, 236);
    EXPECT_EQ(full.b, 140);
    EXPECT_LT(dark.r, some.r);
    EXPECT_LT(some.r, full.r);
    EXPECT_GE(some.r - dark.r, 30) << "a few lit LEDs stand out from none";
    EXPECT_EQ(shade(-1).r, dark.r);
    EXPECT_EQ(shade(2).r, full.r);
}

TEST(StripRulerTicks, SecondsAtTheSmallestRoundStepThatKeepsLabelsApart)
{
    const struct
    {
        double pxPerMs, step;
    } steps[] = {
        {10, 10},          // 100 px per 10 ms
        {1, 100},          // 64 ms would be needed: 100
        {0.1, 1000},       //
        {0.0639, 2000},    //
        {0.01, 10'000},    //
        {0.005, 15'000},   //
        {0.0001, 900'000}, // 10 minutes in 60 px: quarter hours
        {65.0 / 7'200'000, 7'200'000},
        {1e-9, 72'000'000'000}, // no end of steps (20000 hours)
    };
    for (const auto& s : steps) {
        EXPECT_DOUBLE_EQ(secondStep(s.pxPerMs), s.step) << s.pxPerMs;
        EXPECT_GE(s.step * s.pxPerMs, MinLabelPx) << s.pxPerMs;
    }

    const struct
    {
        double ms, step;
        const char* text;
    } texts[] = {
        {0, 1000, "0 s"},
        {2500, 500, "2.5 s"},
        {2000, 500, "2 s"},
        {45'000, 5000, "45 s"},
        {90'000, 30'000, "1:30"},
        {600'000, 60'000, "10:00"},
        {3'600'000, 1'800'000, "1:00:00"},
        {250, 50, "0.25 s"},
        {62'500, 500, "1:02.5"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(rulerTimeText(t.ms, t.step).toStdString(), t.text) << t.ms;

    // 1 px per 10 ms over 0.95 .. 3.05 s: labels each second, a minor tick each 200 ms.
    const std::vector<Tick> ticks = secondTicks(950, 3050, 0.1);
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.front().ms, 1000);
    EXPECT_DOUBLE_EQ(ticks.back().ms, 3000);
    EXPECT_EQ(ticks.size(), 11u);
    QStringList labels;
    for (const Tick& t : ticks)
        if (t.major)
            labels << t.label;
        else
            EXPECT_TRUE(t.label.isEmpty());
    EXPECT_EQ(labels, (QStringList{"1 s", "2 s", "3 s"}));
    // Ticks never crowd: as many as fit MinTickPx apart, whatever the span.
    const std::vector<Tick> many = secondTicks(0, 6'000'000'000, 900.0 / 6'000'000'000);
    EXPECT_LE(many.size(), 900u / MinTickPx + 2);
    EXPECT_FALSE(many.empty());
}

TEST(StripRulerTicks, BarsOfTheSongsBeatsEveryBarOrEverySecondOrFourth)
{
    // 120 BPM from 300 ms on: a beat each 500 ms, a bar each 2 s.
    std::vector<double> beats;
    for (int i = 0; i < 64; ++i)
        beats.push_back(300 + 500.0 * i);
    const struct
    {
        double pxPerMs;
        std::vector<QString> labels;
        int minor;
    } cases[] = {
        // 100 px per bar: each bar labelled, the three beats between as minor ticks.
        {0.05, {"1", "2", "3", "4"}, 12},
        // 40 px per bar: every second bar labelled, the others minor.
        {0.02, {"1", "3"}, 2},
        // 10 px per bar: every eighth labelled, the others as minor ticks.
        {0.005, {"1"}, 3},
        // 4 px per bar: bars too close for ticks of their own.
        {0.002, {"1"}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<Tick> ticks = barTicks(beats, 4, 0, 8200, c.pxPerMs);
        std::vector<QString> labels;
        int minor = 0;
        for (const Tick& t : ticks)
            t.major ? labels.push_back(t.label) : void(++minor);
        EXPECT_EQ(labels, c.labels) << c.pxPerMs;
        EXPECT_EQ(minor, c.minor) << c.pxPerMs;
    }
    // Only the beats in view: bar 9 starts at 16.3 s.
    const std::vector<Tick> late = barTicks(beats, 4, 16'000, 17'000, 0.05);
    ASSERT_FALSE(late.empty());
    EXPECT_EQ(late.front().label, QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(late.front().ms, 16'300);
    EXPECT_TRUE(barTicks({}, 4, 0, 1000, 0.05).empty());
}

} // namespace
