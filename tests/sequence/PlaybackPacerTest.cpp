#include "PlaybackPacer.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::chrono_literals;

namespace {

struct TestClock : PlaybackClock
{
    TimePoint t{1h};
    TimePoint now() const override { return t; }
};

TEST(PlaybackPacer, AnswersTheFrameAndTheNextChangeAtAnyTime)
{
    // Frames of 100, 200 and 300 ms, started at frame 1.
    struct Case
    {
        bool loop;
        std::chrono::milliseconds at;
        int frame;
        std::int64_t step;
        std::chrono::milliseconds from, next;
        bool finished;
    } cases[] = {
        {false, 0ms, 1, 0, 0ms, 200ms, false},
        {false, 199ms, 1, 0, 0ms, 200ms, false},
        {false, 200ms, 2, 1, 200ms, 500ms, false},
        {false, 499ms, 2, 1, 200ms, 500ms, false},
        {false, 500ms, 2, 1, 200ms, 500ms, true},
        {false, 10s, 2, 1, 200ms, 500ms, true},
        {true, 499ms, 2, 1, 200ms, 500ms, false},
        {true, 500ms, 0, 2, 500ms, 600ms, false},
        {true, 650ms, 1, 3, 600ms, 800ms, false},
        {true, 1100ms, 0, 5, 1100ms, 1200ms, false},
        // a thousand loops later
        {true, 1100ms + 600s + 350ms, 2, 3007, 1100ms + 600s + 300ms, 1100ms + 600s + 600ms, false},
    };
    for (const Case& c : cases) {
        TestClock clock;
        const PlaybackPacer pacer(clock, {100, 200, 300}, 1, c.loop);
        const auto start = clock.t;
        const auto p = pacer.positionAt(start + c.at);
        EXPECT_EQ(p.frame, c.frame) << "loop " << c.loop << " at " << c.at.count();
        EXPECT_EQ(p.step, c.step) << "loop " << c.loop << " at " << c.at.count();
        EXPECT_EQ(p.shownFrom, start + c.from) << "loop " << c.loop << " at " << c.at.count();
        EXPECT_EQ(p.nextChange, start + c.next) << "loop " << c.loop << " at " << c.at.count();
        EXPECT_EQ(p.finished, c.finished) << "loop " << c.loop << " at " << c.at.count();
    }
}

TEST(PlaybackPacer, LateTicksDoNotAddUp)
{
    // A timer that always fires up to 7 ms late, as a busy event loop does: every frame is
    // still due at the start plus the durations before it, and the end comes on time.
    TestClock clock;
    std::mt19937 random(7);
    const std::vector<std::uint16_t> durations(1000, 10);
    const PlaybackPacer pacer(clock, durations, 0, false);
    const auto start = pacer.startTime();
    std::int64_t expectedStep = 0;
    while (true) {
        const auto p = pacer.position();
        if (p.finished) {
            EXPECT_EQ(p.nextChange - start, 10s);
            break;
        }
        ASSERT_EQ(p.step, expectedStep);
        ASSERT_EQ(p.shownFrom, start + p.step * 10ms);
        ++expectedStep;
        EXPECT_LE(pacer.untilNextChange(), 10ms);
        clock.t += pacer.untilNextChange() + std::chrono::microseconds(random() % 7000);
    }
    EXPECT_EQ(expectedStep, 1000) << "late by less than a frame, no frame is skipped";
}

TEST(PlaybackPacer, RefusesWhatCannotPlay)
{
    TestClock clock;
    EXPECT_THROW(PlaybackPacer(clock, {}, 0, false), std::invalid_argument);
    EXPECT_THROW(PlaybackPacer(clock, {10, 0}, 0, false), std::invalid_argument);
    EXPECT_THROW(PlaybackPacer(clock, {10}, 1, false), std::invalid_argument);
    EXPECT_THROW(PlaybackPacer(clock, {10}, -1, true), std::invalid_argument);
}

} // namespace
