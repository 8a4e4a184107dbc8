#include "TimeAxis.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Frames of 100, 300, 50 and 1000 ms: starts 0, 100, 400, 450, total 1450.
const std::vector<std::uint16_t> Durations{100, 300, 50, 1000};

TEST(TimeAxis, FixedSlotsMapXTimeAndFrameWithinEachSlot)
{
    const TimeAxis axis = TimeAxis::fixedSlots(Durations, 200);
    EXPECT_EQ(axis.totalPx(), 800);
    EXPECT_EQ(axis.totalMs(), 1450);
    struct Case
    {
        double x;
        int frame;
        double ms;
    } cases[] = {
        {-1, -1, 0},     {0, 0, 0},         {100, 0, 50},      {199.5, 0, 99.75},
        {200, 1, 100},   {300, 1, 250},     {400, 2, 400},     {500, 2, 425},
        {600, 3, 450},   {700, 3, 950},     {800, -1, 1450},   {5000, -1, 1450},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(axis.frameAtX(c.x), c.frame) << "x " << c.x;
        EXPECT_DOUBLE_EQ(axis.msAtX(c.x), c.ms) << "x " << c.x;
        // Whatever x shows, the frame above it is the one shown at the time below it.
        if (c.frame >= 0) {
            EXPECT_EQ(axis.frameAtMs(c.ms), c.frame) << "x " << c.x;
            EXPECT_DOUBLE_EQ(axis.xAtMs(c.ms), c.x) << "x " << c.x;
        }
    }
}

TEST(TimeAxis, TimeScaleMakesSlotsAsWideAsTheFramesLast)
{
    // 100 px per second: 10, 30, 5 and 100 px.
    const TimeAxis axis = TimeAxis::timeScaled(Durations, 100);
    struct Slot
    {
        int frame;
        std::int64_t left, width, startMs;
    } slots[] = {{0, 0, 10, 0}, {1, 10, 30, 100}, {2, 40, 5, 400}, {3, 45, 100, 450}};
    for (const Slot& s : slots) {
        EXPECT_EQ(axis.leftPx(s.frame), s.left) << s.frame;
        EXPECT_EQ(axis.widthPx(s.frame), s.width) << s.frame;
        EXPECT_EQ(axis.startMs(s.frame), s.startMs) << s.frame;
    }
    // One axis of time: ms = x * 10 everywhere.
    for (const double x : {0.0, 3.0, 10.0, 27.5, 40.0, 44.9, 45.0, 120.0, 144.0}) {
        EXPECT_NEAR(axis.msAtX(x), x * 10, 1e-9) << x;
        EXPECT_NEAR(axis.xAtMs(x * 10), x, 1e-9) << x;
        EXPECT_EQ(axis.frameAtX(x), axis.frameAtMs(x * 10)) << x;
    }
    EXPECT_EQ(axis.frameAtX(145), -1);
    EXPECT_EQ(axis.frameAtMs(1450), -1);
}

TEST(TimeAxis, RoundedEdgesDoNotAddUpAndTinySlotsHoldNoPixel)
{
    // 3000 frames of 33 ms at 10 px/s: each 0.33 px wide; summed per frame that would round
    // to 0 px, from the start times the strip is 990 px as 99 s of time needs.
    const std::vector<std::uint16_t> many(3000, 33);
    const TimeAxis axis = TimeAxis::timeScaled(many, 10);
    EXPECT_EQ(axis.totalPx(), 990);
    for (const double x : {0.5, 100.2, 500.0, 989.9}) {
        const int f = axis.frameAtX(x);
        ASSERT_GE(f, 0) << x;
        EXPECT_GT(axis.widthPx(f), 0) << x;
        EXPECT_EQ(f, axis.frameAtMs(axis.msAtX(x))) << x;
        EXPECT_NEAR(axis.msAtX(x), x * 100, 33) << x;
    }
}

TEST(TimeAxis, RefusesWhatHasNoLayout)
{
    EXPECT_THROW(TimeAxis::fixedSlots({100}, 0), std::invalid_argument);
    EXPECT_THROW(TimeAxis::fixedSlots({100, 0}, 10), std::invalid_argument);
    EXPECT_THROW(TimeAxis::timeScaled({100}, 0), std::invalid_argument);
    EXPECT_THROW(TimeAxis::timeScaled({100}, -5), std::invalid_argument);
}

} // namespace

namespace {

TEST(TimeAxis, EvenSlotsOfAFractionOfAPixelFillTheViewFromTheFirstFrameToTheLast)
{
    // 100,000 frames fitted into 900 pixels: about 111 frames a pixel.
    const std::vector<std::uint16_t> many(100'000, 25);
    const TimeAxis fit = TimeAxis::evenSlots(many, 900.0 / 100'000);
    EXPECT_EQ(fit.totalPx(), 900);
    EXPECT_EQ(fit.leftPx(0), 0);
    EXPECT_EQ(fit.leftPx(99'999), 899);
    EXPECT_EQ(fit.totalMs(), 2'500'000);
    // Every pixel holds frames, the first pixel the first and the last pixel the last.
    const struct
    {
        std::int64_t from, to;
        int first, last;
    } spans[] = {
        {0, 1, 0, 111},      {899, 900, 99'889, 99'999},
        {0, 900, 0, 99'999}, {-5, 1, 0, 111}, // clamped to the strip's start
        {900, 901, 0, -1},                    // past its end
        {450, 450, 0, -1},                    // an empty span
    };
    for (const auto& s : spans) {
        const TimeAxis::Span span = fit.framesIn(s.from, s.to);
        EXPECT_EQ(span.first, s.first) << s.from;
        EXPECT_EQ(span.last, s.last) << s.from;
    }
    // Slots wider than a pixel: a span inside one slot holds that frame alone.
    const TimeAxis wide = TimeAxis::evenSlots(Durations, 2.5);
    EXPECT_EQ(wide.totalPx(), 10);
    EXPECT_EQ(wide.leftPx(1), 2);
    EXPECT_EQ(wide.leftPx(2), 5);
    EXPECT_EQ(wide.framesIn(3, 4).first, 1);
    EXPECT_EQ(wide.framesIn(3, 4).last, 1);
    EXPECT_EQ(wide.framesIn(4, 6).last, 2);
    EXPECT_THROW(TimeAxis::evenSlots(Durations, 0), std::invalid_argument);
    EXPECT_THROW(TimeAxis::evenSlots({100, 0}, 1), std::invalid_argument);
}

} // namespace
