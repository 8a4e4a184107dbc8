// The player on a clock the test moves: what it shows when its timer wakes late.
#include "FramePlayer.h"

#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
