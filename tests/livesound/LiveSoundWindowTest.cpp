// The Live sound window beside the editor, through its real widgets, recording what a
// PulseAudio server of the test's own plays into a null sink.
#include "CubeModel.h"
#include "RecordingDialogs.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmLiveSound.h"
#include "VellmoorApplication.h"
#include "fixtures.h"
#include "pulse_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using vellmoor::audio::testing::PulseServer;

// Waits for what the server and the window do in their own time; a bound, not a timing claim.
bool eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}

int litCount(const CubeBuffer& cube)
{
    int n = 0;
    for (auto v : cube)
        n += v != 0;
    return n;
}

class LiveSoundWindowTest : public ::testing::Test
{
protected:
    RecordingDialogs dialogs;
    std::unique_ptr<PulseServer> server;
    AppWindows windows;
    TfrmLEDProject* w = nullptr;
    TfrmLiveSound* live = nullptr;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        server = std::make_unique<PulseServer>();
        server->loadNullSink("speakers", "Speakers");
        server->loadNullSink("desk", "Desk_Speakers");
        server->setDefaultSink("desk");
        EditCube.fill(0);
        ViewCube.fill(0);
        app()->setDialogs(&dialogs);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        live = windows.liveSound.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        dialogs.clear();
        live->LiveSoundAction->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(live));
    }
    void TearDown() override
    {
        windows = AppWindows();
        app()->setDialogs(nullptr);
        server.reset();
        unsetenv("SDL_AUDIODRIVER");
    }
    static VellmoorApplication* app()
    {
        return qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    }
    void playTone(const char* sink, double seconds = 4.0)
    {
        vellmoor::audio::testing::ToneSpec tone;
        tone.seconds = seconds;
        tone.frequency = 200;
        tone.amplitudes = {0.5, 0.5};
        const std::string file = vellmoor::audio::testing::scratchPath("tone.wav");
        vellmoor::audio::testing::writeTone(file, tone);
        server->play(sink, file);
    }
};

TEST_F(LiveSoundWindowTest, TheComputersOwnSoundLightsTheCubeUntilListeningStops)
{
    EXPECT_TRUE(w->ExtrasMenu->actions().contains(live->LiveSoundAction));
    EXPECT_EQ(live->windowTitle(), "Live sound");
    EXPECT_EQ(live->ComboInput->currentText(), "Monitor of Desk_Speakers")
        << "the default output's monitor is chosen";
    EditCube[5] = 1;
    w->showPattern(EditCube);
    const CubeBuffer pattern = EditCube;

    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening()) << live->LabelMessage->text().toStdString();
    playTone("desk");
    ASSERT_TRUE(eventually([&] { return live->Level->value() > 40; }));
    EXPECT_LE(live->Level->value(), 55) << "half of full scale";
    EXPECT_TRUE(w->previewing());
    EXPECT_GT(litCount(ViewCube), 8) << "the effect shows through the editor";

    live->CheckBoxListen->setChecked(false);
    EXPECT_FALSE(live->listening());
    EXPECT_FALSE(w->previewing());
    EXPECT_EQ(EditCube, pattern);
    EXPECT_EQ(ViewCube, pattern) << "the pattern comes back";
    EXPECT_EQ(live->Level->value(), 0);
}

TEST_F(LiveSoundWindowTest, AnInputThatGoesIsReportedAndListeningStops)
{
    const int module = server->loadNullSink("usb", "USB_Headset");
    // The server announces a new device on its own time.
    ASSERT_TRUE(eventually([&] {
        live->ButtonRefresh->click();
        return live->ComboInput->findText("Monitor of USB_Headset") >= 0;
    }));
    const int index = live->ComboInput->findText("Monitor of USB_Headset");
    live->ComboInput->setCurrentIndex(index);
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    server->unloadModule(module);
    ASSERT_TRUE(eventually([&] { return !live->listening(); }));
    EXPECT_FALSE(live->CheckBoxListen->isChecked());
    EXPECT_EQ(dialogs.messageTexts(), QStringList{"The input Monitor of USB_Headset is gone"});
    EXPECT_FALSE(w->previewing());
    EXPECT_TRUE(eventually([&] {
        live->ButtonRefresh->click();
        return live->ComboInput->findText("Monitor of USB_Headset") == -1;
    }));
}

TEST_F(LiveSoundWindowTest, AStartIsRefusedWhileTheAnimationPlaysAndClosingStops)
{
    w->setEditingLocked(true);
    live->CheckBoxListen->setChecked(true);
    EXPECT_FALSE(live->listening());
    EXPECT_FALSE(live->CheckBoxListen->isChecked());
    EXPECT_EQ(live->LabelMessage->text(), "Not while the animation plays.");
    w->setEditingLocked(false);

    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    live->close();
    EXPECT_FALSE(live->isVisible());
    EXPECT_FALSE(live->listening());
    EXPECT_FALSE(live->CheckBoxListen->isChecked());
    live->LiveSoundAction->trigger();
    EXPECT_EQ(live->ComboInput->currentText(), "Monitor of Desk_Speakers") << "choices kept";
}

TEST_F(LiveSoundWindowTest, NoSoundServerIsSaidInTheList)
{
    // A program started where no sound server runs.
    windows = AppWindows();
    server.reset();
    windows = createAppWindows(dialogs);
    live = windows.liveSound.get();
    live->LiveSoundAction->trigger();
    EXPECT_EQ(live->ComboInput->currentText(), "No inputs: is a sound server running?");
    EXPECT_FALSE(live->CheckBoxListen->isEnabled());
}

} // namespace
