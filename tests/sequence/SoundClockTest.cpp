#include "PlaybackPacer.h"
#include "SoundClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct HandClock : SoundClock
{
    TimePoint steady{1h};
    TimePoint steadyNow() const override { return steady; }
};

// A sound heard at whatever the test says; ended is nothing.
struct HandSound : HeardSound
{
    std::optional<double> heard = 0.0;
    std::optional<double> heardSeconds() const override { return heard; }
};

TEST(SoundClock, RunsByTheHeardPositionThenOnWithoutAJump)
{
    HandClock clock;
    HandSound sound;
    sound.heard = 2.0;
    const auto start = clock.now();
    clock.follow(sound, start, 2.0);
    struct Step
    {
        std::chrono::milliseconds steadyAdvance;
        std::optional<double> heard;
        std::chrono::milliseconds expected; // clock time after start
    } steps[] = {
        {0ms, 2.0, 0ms},
        {40ms, 2.0, 0ms},        // the device is still filling: the clock waits for the sound
        {10ms, 2.1, 100ms},      // a heard position ahead of steady time leads
        {10ms, 2.095, 100ms},    // one that jitters back holds the clock
        {20ms, 2.3, 300ms},
        {25ms, std::nullopt, 325ms}, // ended: steady time on from the last reading
        {100ms, 5.0, 425ms},     // an ended sound is not read again
    };
    for (const Step& s : steps) {
        clock.steady += s.steadyAdvance;
        sound.heard = s.heard;
        EXPECT_EQ(clock.now() - start, s.expected) << s.expected.count();
    }
    EXPECT_TRUE(clock.soundEnded());
}

TEST(SoundClock, FollowingAgainAtALoopRestartsFromTheNewPass)
{
    HandClock clock;
    HandSound sound;
    const auto start = clock.now();
    clock.follow(sound, start, 0.0);
    sound.heard = 1.02; // the pass of 1 s ended 20 ms ago
    clock.steady += 1020ms;
    EXPECT_EQ(clock.now() - start, 1020ms);
    // The sound goes back to 0 as the second pass starts at 1 s: the clock holds at 1020 ms
    // until the sound has been heard for 20 ms again, then follows it.
    clock.follow(sound, start + 1s, 0.0);
    sound.heard = 0.0;
    EXPECT_EQ(clock.now() - start, 1020ms);
    sound.heard = 0.05;
    EXPECT_EQ(clock.now() - start, 1050ms);
    clock.release();
    clock.steady += 10ms;
    EXPECT_EQ(clock.now() - start, 1060ms);
}

TEST(SoundClock, PacerShowsEachFrameWhenTheHeardPositionPassesItsStart)
{
    // Frames of 100, 250 and 50 ms starting at frame 1, the sound played from 0.1 s.
    HandClock clock;
    HandSound sound;
    sound.heard = 0.1;
    clock.follow(sound, clock.now(), 0.1);
    const PlaybackPacer pacer(clock, {100, 250, 50}, 1, false);
    struct Case
    {
        double heard;
        int frame;
        bool finished;
    } cases[] = {{0.1, 1, false}, {0.3499, 1, false}, {0.35, 2, false}, {0.3999, 2, false},
                 {0.4, 2, true}};
    for (const Case& c : cases) {
        sound.heard = c.heard;
        clock.steady += 1ms; // steady time has no say while the sound is heard
        const auto p = pacer.position();
        EXPECT_EQ(p.frame, c.frame) << c.heard;
        EXPECT_EQ(p.finished, c.finished) << c.heard;
    }
}

TEST(SoundClock, ASoundThatEndedInOnePassIsFollowedAgainInTheNext)
{
    // A song shorter than the animation's pass, looping: it ends in every pass and starts
    // over with the next, and the clock must follow it again each time.
    HandClock clock;
    HandSound sound;
    const auto start = clock.now();
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const auto passStart = start + pass * 1s;
        clock.follow(sound, passStart, 0.0);
        EXPECT_FALSE(clock.soundEnded()) << "a new pass starts with the sound heard";
        sound.heard = 0.0;
        clock.steady = std::chrono::steady_clock::time_point(1h) + pass * 1s + 30ms;
        // The sound, not steady time (30 ms on, or 430 ms since the last pass's reading):
        // it has only just been heard.
        EXPECT_EQ(clock.now() - passStart, 0ms);
        sound.heard = 0.4;
        EXPECT_EQ(clock.now() - passStart, 400ms);
        sound.heard = std::nullopt; // ended right after that reading
        EXPECT_EQ(clock.now() - passStart, 400ms);
        EXPECT_TRUE(clock.soundEnded());
        sound.heard = 0.9; // not read: it has ended in this pass
        clock.steady += 600ms;
        EXPECT_EQ(clock.now() - passStart, 1000ms) << "on by steady time to the pass's end";
    }
}

} // namespace
