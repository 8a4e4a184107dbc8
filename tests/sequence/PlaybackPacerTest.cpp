/*
 * Checks a pacer that works out from a clock reading which frame is due, how many steps have
 * passed, when that frame began, when the next change comes and whether playback has ended. The
 * tests set the clock by hand, so hours of playback take no real time. Expected times are offsets
 * from the moment the pacer was built. A position can be asked for any time, while a change of
 * looping takes effect according to the clock's reading at that moment, so the clock has to be
 * moved first.
 */
#include "PlaybackPacer.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::chrono_literals;

namespace {

// Time stands still until a test moves t. The pacer keeps reading this same object, so the clock
// is declared before the pacer and outlives it.
struct TestClock : PlaybackClock
{
    TimePoint t{1h};
    TimePoint now() const override { return t; }
};

// Starting at frame 1, the first pass lasts 200 + 300 = 500 ms and each later one 600 ms. A time
// exactly on a boundary belongs to the next frame, except at the end without looping, where the
// last frame stays and its times no longer move.
TEST(PlaybackPacer, AnswersTheFrameAndTheNextChangeAtAnyTime)
{
    // Frames of 100, 200 and 300 ms, started at frame 1.
    struct Case
    {
        bool loop;
        std::chrono::milliseconds at;
        int frame;
        // Counts frames shown since the start and does not restart with a pass. In the last row,
        // 1100 ms is step 5, 600 s adds 1000 passes of 3 steps, and 350 ms lies two frames
        // further: 5 + 3000 + 2 = 3007.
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

// Unticking lets the pass under way play out: at 650 ms the second pass is running, so the end is
// 1100 ms and the last step 4. At 1100 ms the third pass has already begun, so the end moves to
// 1700 ms. Ticking after the end does not start playback again.
TEST(PlaybackPacer, LoopChangedWhilePlayingCountsAtTheEndOfThePass)
{
    // Frames of 100, 200 and 300 ms from frame 1: the first pass ends at 500 ms, each later
    // pass 600 ms after the one before.
    using std::chrono::milliseconds;
    struct Change
    {
        milliseconds at;
        bool loop;
    };
    // Zero can mark "no end" because no row really ends at 0 ms.
    constexpr milliseconds never{0};
    const struct Case
    {
        const char* name;
        bool loop;
        std::vector<Change> changes;
        milliseconds end;
        std::int64_t lastStep;
    } cases[] = {
        {"unticked in the first pass", true, {{200ms, false}}, 500ms, 1},
        {"unticked in the second pass", true, {{650ms, false}}, 1100ms, 4},
        {"unticked on the second pass's last frame", true, {{1099ms, false}}, 1100ms, 4},
        {"unticked in the third pass", true, {{1100ms, false}}, 1700ms, 7},
        {"unticked and ticked again in one pass", true, {{650ms, false}, {900ms, true}}, never, 0},
        {"ticked in the first pass", false, {{300ms, true}}, never, 0},
        {"ticked, then unticked in the second pass",
         false,
         {{300ms, true}, {1000ms, false}},
         1100ms,
         4},
        {"ticked after the end", false, {{500ms, true}}, 500ms, 1},
        {"ticked after an end that came", true, {{650ms, false}, {1150ms, true}}, 1100ms, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        PlaybackPacer pacer(clock, {100, 200, 300}, 1, c.loop);
        const auto start = clock.t;
        for (const Change& change : c.changes) {
            // setLoop is given no time, so the clock must show the moment of the change before the
            // call.
            clock.t = start + change.at;
            pacer.setLoop(change.loop);
        }
        if (c.end == never) {
            EXPECT_FALSE(pacer.positionAt(start + 10s).finished);
            const auto p = pacer.positionAt(start + 1100ms);
            EXPECT_EQ(p.frame, 0);
            EXPECT_EQ(p.step, 5);
            continue;
        }
        // One nanosecond before the end the last frame is still showing, which pins the end to the
        // exact instant.
        const auto before = pacer.positionAt(start + c.end - 1ns);
        EXPECT_FALSE(before.finished);
        EXPECT_EQ(before.frame, 2);
        EXPECT_EQ(before.step, c.lastStep);
        EXPECT_EQ(before.nextChange, start + c.end);
        for (const auto t : {start + c.end, start + c.end + 1h}) {
            const auto p = pacer.positionAt(t);
            EXPECT_TRUE(p.finished);
            EXPECT_EQ(p.frame, 2);
            EXPECT_EQ(p.step, c.lastStep);
            EXPECT_EQ(p.shownFrom, start + c.end - 300ms);
            EXPECT_EQ(p.nextChange, start + c.end);
        }
    }
}

TEST(PlaybackPacer, LateTicksDoNotAddUp)
{
    // A timer that always fires up to 7 ms late, as a busy event loop does: every frame is
    // still due at the start plus the durations before it, and the end comes on time.
    TestClock clock;
    // A fixed seed gives the same delays on each run.
    std::mt19937 random(7);
    const std::vector<std::uint16_t> durations(1000, 10);
    const PlaybackPacer pacer(clock, durations, 0, false);
    const auto start = pacer.startTime();
    std::int64_t expectedStep = 0;
    while (true) {
        const auto p = pacer.position();
        if (p.finished) {
            // Even when the last tick is late, the reported end is exactly 1000 frames of 10 ms
            // after the start.
            EXPECT_EQ(p.nextChange - start, 10s);
            break;
        }
        ASSERT_EQ(p.step, expectedStep);
        ASSERT_EQ(p.shownFrom, start + p.step * 10ms);
        ++expectedStep;
        EXPECT_LE(pacer.untilNextChange(), 10ms);
        // The delay is at most 6.999 ms, less than a frame, so no tick can jump over one. Waking 6
        // ms late makes the next wait 4 ms, which is how the lateness is made up.
        clock.t += pacer.untilNextChange() + std::chrono::microseconds(random() % 7000);
    }
    EXPECT_EQ(expectedStep, 1000) << "late by less than a frame, no frame is skipped";
}

// Refused at construction: no frames, a zero duration at any position tried here, and a start
// index outside the list. With one frame, index 1 is already outside, and looping does not excuse
// a negative one.
TEST(PlaybackPacer, RefusesWhatCannotPlay)
{
    TestClock clock;
    EXPECT_THROW(PlaybackPacer(clock, {}, 0, false), std::invalid_argument);
    EXPECT_THROW(PlaybackPacer(clock, {10, 0}, 0, false), std::invalid_argument);
    EXPECT_THROW(PlaybackPacer(clock, {10}, 1, false), std::invalid_argument);
    EXPECT_THROW(PlaybackPacer(clock, {10}, -1, true), std::invalid_argument);
}

} // namespace
