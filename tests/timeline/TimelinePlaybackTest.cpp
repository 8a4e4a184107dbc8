// Playback reaches a connected cube: against the substitute controller, every frame arrives
// once, in order, about its duration after the one before.
#include "LinkFixture.h"
#include "TimelineFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <optional>

namespace {

class TimelinePlaybackTest : public LinkFixture
{
protected:
    AppWindows windows;
    TfrmLEDProject* w = nullptr;
    TfrmTimeline* t = nullptr;

    void SetUp() override
    {
        LinkFixture::SetUp();
        EditCube.fill(0);
        ViewCube.fill(0);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        t = windows.timeline.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        w->AnimationAction->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
        dialogs.clear();
    }
    void TearDown() override
    {
        windows = AppWindows();
        LinkFixture::TearDown();
    }
};

TEST_F(TimelinePlaybackTest, EveryFrameArrivesOnceInOrderWithItsSpacing)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    // Durations that differ, so a frame shown for the wrong time shows in the spacing.
    const std::vector<std::uint16_t> durations{150, 300, 150, 250, 200};
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < durations.size(); ++i)
        frames.push_back({patternFor(static_cast<int>(i)), durations[i]});
    windows.animation->sequence() = Sequence(frames);
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    settle(200);
    const int before = sim.frameCount();

    t->ButtonPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 10000));
    settle(200);

    const int after = sim.frameCount();
    ASSERT_EQ(after - before, static_cast<int>(frames.size()));
    std::vector<QDateTime> arrived;
    for (int i = 0; i < after - before; ++i) {
        const int number = before + 1 + i;
        EXPECT_EQ(sim.frame(number), patternFor(i)) << "frame " << i;
        arrived.push_back(
            QFileInfo(sim.dumpPath(number)).fileTime(QFileDevice::FileModificationTime));
    }
    // Generous bounds: the pacing itself is checked against a test clock elsewhere; here
    // only that each frame waits its own duration and not another's.
    for (std::size_t i = 1; i < arrived.size(); ++i) {
        const qint64 gap = arrived[i - 1].msecsTo(arrived[i]);
        EXPECT_GE(gap, durations[i - 1] - 40) << "after frame " << i - 1;
        EXPECT_LE(gap, durations[i - 1] + 120) << "after frame " << i - 1;
    }
    EXPECT_EQ(EditCube, patternFor(4));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The frames go out from the frame clock's thread on the link's own connection; the link comes
// back to the windows afterwards. A span sends nothing beyond it, and a stop leaves the cube on
// the frame the editor shows, whatever the clock had sent meanwhile.
TEST_F(TimelinePlaybackTest, TheCubeGetsOnlyTheSpanAndRestsWhereTheEditorStopped)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    std::vector<Frame> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back({patternFor(i), 60});
    windows.animation->sequence() = Sequence(frames);
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    settle(200);

    struct Case
    {
        const char* what;
        int first;
        int last; // -1: the whole animation, stopped while frame 3 shows
    } cases[] = {{"span 1..3", 1, 3}, {"span 4..5", 4, 5}, {"stopped", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->FrameStrip1FrameChosen(c.first);
        if (c.last >= 0)
            t->FrameStrip1FrameExtended(c.last);
        // Choosing frames shows them on the cube too; counted from the start of playback.
        settle(100);
        const int before = sim.frameCount();
        if (c.last >= 0) {
            t->PlaySelectionAction->trigger();
        } else {
            std::optional<QMetaObject::Connection> stopAt;
            stopAt = QObject::connect(&t->player(), &FramePlayer::showFrame, [&](int frame) {
                if (frame == 3)
                    t->ButtonStop->click();
            });
            t->ButtonPlay->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 10000));
            QObject::disconnect(*stopAt);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 10000));
        settle(200);
        EXPECT_FALSE(LinkBusy);
        ASSERT_GT(sim.frameCount(), before);
        // In order, each a frame of the span, nothing after it.
        int previous = -1;
        const int last = c.last >= 0 ? c.last : 5;
        for (int n = before + 1; n <= sim.frameCount(); ++n) {
            const CubeBuffer got = sim.frame(n);
            int index = -1;
            for (int i = c.first; i <= last; ++i)
                if (got == patternFor(i))
                    index = i;
            ASSERT_GE(index, c.first) << "arrival " << n - before;
            if (c.last >= 0) {
                EXPECT_GT(index, previous) << "arrival " << n - before;
            }
            previous = index;
        }
        EXPECT_EQ(sim.lastFrame(), EditCube);
        if (c.last >= 0)
            EXPECT_EQ(sim.lastFrame(), patternFor(c.last));
        else
            EXPECT_EQ(EditCube, patternFor(3));
    }
    // The windows' commands work again.
    EXPECT_EQ(QueryCubeSize(), QStringLiteral("8x8x8"));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The link closed while an animation plays on it: playback goes on without the cube, and the
// link is the windows' again.
TEST_F(TimelinePlaybackTest, ClosingTheLinkWhilePlayingTakesItBack)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back({patternFor(i), 100});
    windows.animation->sequence() = Sequence(frames);
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    settle(200);
    t->ButtonPlay->click();
    ASSERT_TRUE(LinkBusy);
    DisconnectLink(true);
    settle(100);
    EXPECT_FALSE(LinkBusy);
    EXPECT_FALSE(LinkConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t->playing(); }, 10000));
    EXPECT_EQ(EditCube, patternFor(3));
}

} // namespace
