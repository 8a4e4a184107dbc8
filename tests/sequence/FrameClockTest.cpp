// The frame clock on a clock the test moves: which frames reach the sinks, skipped and not,
// the end of a span, and the thread that runs it.
#include "FrameClock.h"
#include "SampledClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Read from the clock's thread while the test moves it.
struct HandClock : PlaybackClock
{
    std::atomic<TimePoint::rep> ns{std::chrono::nanoseconds(1h).count()};
    TimePoint now() const override { return TimePoint(TimePoint::duration(ns.load())); }
    void advance(std::chrono::nanoseconds d) { ns += d.count(); }
};

// Frame i carries i in every byte, so a sink's record says which frame it got.
struct NumberedFrames : FrameSnapshot
{
    explicit NumberedFrames(int count) : frames(static_cast<std::size_t>(count))
    {
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i].fill(static_cast<std::uint8_t>(i));
    }
    const ClockFrame& frame(int index) const override
    {
        return frames.at(static_cast<std::size_t>(index));
    }
    std::vector<ClockFrame> frames;
};

struct RecordingSink : FrameSink
{
    void sendFrame(const ClockFrame& frame) override
    {
        // A torn frame would show as bytes that differ.
        for (std::uint8_t b : frame)
            if (b != frame[0])
                ADD_FAILURE() << "a frame arrived mixed";
        const std::lock_guard lock(mutex);
        got.push_back(frame[0]);
        arrived.notify_all();
    }
    std::vector<int> frames() const
    {
        const std::lock_guard lock(mutex);
        return got;
    }
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> got;
};

TEST(FrameClock, SendsEachFrameWhenDueAndSkipsOnlyWhatALateLookPassedOver)
{
    // Four frames of 10 ms and two sinks; the clock looks at the times of the table. Both
    // sinks get the same frames in the same order.
    struct Look
    {
        std::chrono::milliseconds at; // since the start
        std::vector<int> sentSoFar;
        bool ended;
    } looks[] = {
        {0ms, {0}, false},        // the first frame goes out as playback starts
        {9ms, {0}, false},        // not due yet: nothing new, nothing twice
        {10ms, {0, 1}, false},    // exactly on time
        {35ms, {0, 1, 3}, false}, // late: frame 2's time passed unseen, frame 3 is due
        {39ms, {0, 1, 3}, false},
        {40ms, {0, 1, 3}, true}, // the end: the last frame is not sent again
        {100ms, {0, 1, 3}, true},
    };
    HandClock clock;
    FrameClock frameClock(clock);
    RecordingSink link;
    RecordingSink network;
    frameClock.setSinks({&link, &network});
    int notified = 0;
    frameClock.setNotify([&] { ++notified; });
    const auto start = clock.now();
    frameClock.prepare(std::make_shared<NumberedFrames>(4), {10, 10, 10, 10}, 0, false);
    for (const Look& l : looks) {
        SCOPED_TRACE(l.at.count());
        clock.ns = std::chrono::nanoseconds((start + l.at).time_since_epoch()).count();
        const auto next = frameClock.step();
        EXPECT_EQ(link.frames(), l.sentSoFar);
        EXPECT_EQ(network.frames(), l.sentSoFar);
        const FrameClock::State s = frameClock.state();
        EXPECT_EQ(s.ended, l.ended);
        EXPECT_EQ(s.playing, !l.ended);
        EXPECT_EQ(s.position.frame, l.sentSoFar.back());
        EXPECT_EQ(next.has_value(), !l.ended);
        if (next) { // the next look is due at the next frame's start
            EXPECT_EQ(*next, start + 10ms * (l.sentSoFar.back() + 1));
        }
    }
    EXPECT_GE(notified, 4); // every frame sent, and the end
}

TEST(FrameClock, AFrameOutsideTheSpanEndsPlaybackUnsent)
{
    // Frames 1..2 of five play as a span; the strip goes on to frame 3, which the cube must
    // never get, and a loop round to frame 0 ends it as well.
    struct Case
    {
        int startIndex;
        std::chrono::milliseconds lookAt;
        int endFrame;
    } cases[] = {{1, 25ms, 3}, {2, 12ms, 3}};
    for (const Case& c : cases) {
        HandClock clock;
        FrameClock frameClock(clock);
        RecordingSink sink;
        frameClock.setSinks({&sink});
        frameClock.prepare(std::make_shared<NumberedFrames>(5), {10, 10, 10, 10, 10}, c.startIndex,
                           true, 1, 2);
        clock.advance(c.lookAt);
        EXPECT_FALSE(frameClock.step().has_value());
        const FrameClock::State s = frameClock.state();
        EXPECT_TRUE(s.ended);
        EXPECT_TRUE(s.leftSpan);
        EXPECT_EQ(s.position.frame, c.endFrame);
        EXPECT_EQ(s.sent.frame, sink.frames().back());
        for (int f : sink.frames())
            EXPECT_TRUE(f >= 1 && f <= 2) << f;
    }
}

TEST(FrameClock, LoopCountsFromThePassPlayingAndPositionsWorkWithoutFrames)
{
    // No pictures: only the position moves (nothing to send), as a player without a cube.
    HandClock clock;
    FrameClock frameClock(clock);
    RecordingSink sink;
    frameClock.setSinks({&sink});
    frameClock.prepare(nullptr, {10, 10}, 0, true);
    clock.advance(25ms);
    frameClock.step();
    EXPECT_EQ(frameClock.state().position.step, 2); // into the second pass
    frameClock.setLoop(false);
    clock.advance(100ms);
    EXPECT_FALSE(frameClock.step().has_value());
    EXPECT_TRUE(frameClock.state().ended);
    EXPECT_EQ(frameClock.state().position.step, 3); // the second pass ends it
    EXPECT_TRUE(sink.frames().empty());
}

TEST(FrameClock, ItsThreadPlaysToTheEndAndStopsWithoutWaitingForTheNextFrame)
{
    HandClock clock;
    FrameClock frameClock(clock);
    RecordingSink sink;
    frameClock.setSinks({&sink});
    std::atomic<int> notified{0};
    frameClock.setNotify([&] { ++notified; });

    // Past the end while the thread waits: the last frame still goes out, once.
    frameClock.start(std::make_shared<NumberedFrames>(3), {5, 5, 5}, 0, false);
    clock.advance(1s);
    {
        std::unique_lock lock(sink.mutex);
        ASSERT_TRUE(sink.arrived.wait_for(lock, 60s, [&] { return sink.got.size() == 2; }));
    }
    for (int i = 0; i < 600 && !frameClock.state().ended; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(frameClock.state().ended);
    EXPECT_EQ(sink.frames(), (std::vector<int>{0, 2}));
    EXPECT_GE(notified.load(), 2);
    frameClock.stop();

    // A frame that lasts a minute on a clock that stands still: stop ends the wait at once
    // (a stop that waited for it would hang this test).
    frameClock.start(std::make_shared<NumberedFrames>(2), {60000, 10}, 0, false);
    frameClock.stop();
    EXPECT_FALSE(frameClock.state().playing);
    EXPECT_EQ(sink.frames(), (std::vector<int>{0, 2, 0}));
}

} // namespace

namespace {

// A source that can be held, as the audio layer's lock holds a song's position.
struct HeldClock : PlaybackClock
{
    HandClock time;
    mutable std::mutex hold;
    mutable std::atomic<int> readsBegun{0};
    TimePoint now() const override
    {
        ++readsBegun;
        const std::lock_guard lock(hold);
        return time.now();
    }
};

TEST(SampledClock, CarriesTheLastReadingOnByTheStepsOfSteadyTimeAndNeverBack)
{
    HandClock source;
    HandClock steady;
    SampledClock clock(source, steady);
    const auto t0 = source.now();
    struct Step
    {
        std::chrono::milliseconds sourceAdvance; // before the reading, if any
        bool read;
        std::chrono::milliseconds steadyAdvance; // after the reading
        std::chrono::milliseconds expected;      // since t0
    } steps[] = {
        {0ms, true, 0ms, 0ms},
        {0ms, false, 5ms, 5ms}, // no new reading: carried on by steady time
        {3ms, true, 0ms, 5ms},  // a reading behind the answer given holds the clock...
        {0ms, false, 1ms, 5ms},
        {0ms, false, 3ms, 7ms},  // ...until it catches up
        {20ms, true, 0ms, 23ms}, // one ahead leads
    };
    for (const Step& s : steps) {
        source.advance(s.sourceAdvance);
        if (s.read)
            clock.sample();
        steady.advance(s.steadyAdvance);
        EXPECT_EQ(clock.now() - t0, PlaybackClock::TimePoint::duration(s.expected))
            << "expected " << s.expected.count() << " ms";
    }
}

TEST(SampledClock, AnswersWhileTheSourceIsHeld)
{
    HeldClock source;
    HandClock steady;
    SampledClock clock(source, steady);
    clock.start(1ms);
    const auto before = clock.now();
    {
        // The sampling thread waits on the held source; an answer that waited for it too
        // would hang here.
        const std::lock_guard lock(source.hold);
        // Once the next reading waits, the one before it is complete.
        const int begun = source.readsBegun;
        while (source.readsBegun == begun)
            std::this_thread::sleep_for(1ms);
        source.time.advance(50ms);
        steady.advance(10ms);
        EXPECT_EQ(clock.now() - before, PlaybackClock::TimePoint::duration(10ms));
    }
    clock.stop();
    clock.sample();
    EXPECT_EQ(clock.now() - before, PlaybackClock::TimePoint::duration(50ms));
}

} // namespace
