// The player on a clock the test moves: what it shows when its timer wakes late.
#include "FramePlayer.h"
#include "SoundClock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct TestClock : PlaybackClock
{
    TimePoint t{1h};
    TimePoint now() const override { return t; }
};

struct Shown
{
    std::vector<int> frames;
    bool finished = false;
};

void record(FramePlayer& player, Shown& shown)
{
    QObject::connect(&player, &FramePlayer::showFrame,
                     [&shown](int frame) { shown.frames.push_back(frame); });
    QObject::connect(&player, &FramePlayer::finished, [&shown] { shown.finished = true; });
}

TEST(FramePlayer, AWakeUpPastTheEndStillShowsTheLastFrame)
{
    // Frames 1 and 2 fall due while the program is busy; the timer only gets to run after
    // the whole animation's time. The middle frame is skipped, the last one is not.
    TestClock clock;
    FramePlayer player(clock);
    Shown shown;
    record(player, shown);
    player.start({10, 10, 10}, 0, false);
    clock.t += 100ms;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.finished; }, 2000));
    EXPECT_EQ(shown.frames, (std::vector<int>{0, 2}));
    EXPECT_EQ(player.position().frame, 2);
    EXPECT_FALSE(player.playing());
}

TEST(FramePlayer, AnEndReachedOnTimeShowsTheLastFrameOnce)
{
    TestClock clock;
    FramePlayer player(clock);
    Shown shown;
    record(player, shown);
    player.start({10, 10}, 0, false);
    clock.t += 15ms;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.frames.size() == 2; }, 2000));
    EXPECT_FALSE(shown.finished);
    clock.t += 10ms;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.finished; }, 2000));
    EXPECT_EQ(shown.frames, (std::vector<int>{0, 1}));
}

// A song's heard position, moved by the test; steady time stands still unless moved.
struct HandSoundClock : SoundClock
{
    TimePoint steady{1h};
    TimePoint steadyNow() const override { return steady; }
};

struct HandSound : HeardSound
{
    std::optional<double> heard;
    std::optional<double> heardSeconds() const override { return heard; }
};

TEST(FramePlayer, EachHeardPositionShowsItsFrameFromAnyFrameAndAcrossALoop)
{
    // Frames start at 0, 60, 140, 240, 310, 400, 450, 570, 630, 710 ms; the strip lasts
    // 820 ms. The song is as long as the strip and starts over with each pass, as the
    // animation window plays it.
    const std::vector<std::uint16_t> durations{60, 80, 100, 70, 90, 50, 120, 60, 80, 110};
    struct Step
    {
        double heardMs;    // where the song is heard now (after a restart: in the new pass)
        int frame;         // the frame showing then
        std::int64_t step; // frames shown before it since the start
    };
    struct Case
    {
        int start;
        bool loop;
        std::vector<Step> steps;
        bool finished;
    } cases[] = {
        {0,
         false,
         {{0, 0, 0}, {59.9, 0, 0}, {60, 1, 1}, {250, 3, 3}, {405, 5, 5}, {820, 9, 9}},
         true},
        // A late reading passes over frame 8; the pass's end is the first frame's start.
        {7,
         true,
         {{570, 7, 0},
          {629, 7, 0},
          {715, 9, 2},
          {825, 0, 3},
          {30, 0, 3},
          {61, 1, 4},
          {711, 9, 12},
          {821, 0, 13},
          {140, 2, 15}},
         false},
        {7, false, {{570, 7, 0}, {640, 8, 1}, {819, 9, 2}, {900, 9, 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << (c.loop ? " looping" : ""));
        HandSoundClock clock;
        HandSound song;
        FramePlayer player(clock);
        Shown shown;
        record(player, shown);
        double from = 0;
        for (int i = 0; i < c.start; ++i)
            from += durations[std::size_t(i)] / 1000.0;
        song.heard = from;
        clock.follow(song, clock.now(), from);
        // Each new pass restarts the song and follows it from that pass's start.
        QObject::connect(&player, &FramePlayer::showFrame, [&](int frame) {
            if (frame == 0 && player.position().step > 0) {
                song.heard = 0.0;
                clock.follow(song, player.position().shownFrom, 0.0);
            }
        });
        player.start(durations, c.start, c.loop);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "heard " << s.heardMs << " ms");
            // The new pass's restart has set the song to 0: a step in the new pass
            // moves it on from there.
            song.heard = s.heardMs / 1000.0;
            clock.steady += 1ms; // steady time has no say while the song is heard
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.position().step >= s.step; }, 5000));
            QTest::qWait(1); // a wake-up that would go further has its chance
            EXPECT_EQ(player.position().frame, s.frame);
            EXPECT_EQ(player.position().step, s.step);
            EXPECT_EQ(shown.frames.back(), s.frame);
        }
        if (c.finished)
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown.finished; }, 5000));
        else
            EXPECT_TRUE(player.playing());
        // Every frame shown once, in playing order, however far a reading jumped.
        for (std::size_t i = 1; i < shown.frames.size(); ++i)
            EXPECT_NE(shown.frames[i], shown.frames[i - 1]) << "shown twice at " << i;
    }
}

} // namespace
