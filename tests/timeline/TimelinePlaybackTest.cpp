// Playback reaches a connected cube: against the substitute controller, every frame arrives
// once, in order, about its duration after the one before.
#include "LinkFixture.h"
#include "TimelineFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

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

} // namespace
