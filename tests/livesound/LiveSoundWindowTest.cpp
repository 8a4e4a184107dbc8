// The Live sound window beside the editor, through its real widgets, recording what a
// PulseAudio server of the test's own plays into a null sink.
#include "CubeAxes.h"
#include "CubeModel.h"
#include "LiveParamPanel.h"
#include "ProgramSettings.h"
#include "RecordingDialogs.h"
#include "Sequence.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmEffects.h"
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
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using vellmoor::audio::testing::PulseServer;

// Waits for what the server and the window do in their own time; a bound, not a timing claim.
bool eventually(const std::function<bool()>& condition)
{
    // A steady clock, so a change of the system time cannot cut the wait short or stretch it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        // Runs the event loop while waiting; a plain sleep would hold up the very timers and
        // signals the condition depends on.
        QTest::qWait(10);
    }
    // One last look, because the condition may have come true during the final wait.
    return condition();
}

// Counts any value other than zero as lit.
int litCount(const CubeBuffer& cube)
{
    int n = 0;
    for (auto v : cube)
        n += v != 0;
    return n;
}

// Gives each test its own sound server and a complete set of program windows, with Live sound
// already open. The order matters: the server runs before the windows are built and outlives them
// in the tear-down.
class LiveSoundWindowTest : public ::testing::Test
{
protected:
    // The windows keep a reference to it, so it is declared before them and destroyed after them.
    RecordingDialogs dialogs;
    std::unique_ptr<PulseServer> server;
    AppWindows windows;
    // Both point into the windows above without owning them. A test that replaces the windows has
    // to fetch the pointers it goes on using.
    TfrmLEDProject* w = nullptr;
    TfrmLiveSound* live = nullptr;

    void SetUp() override
    {
        // Chooses SDL's PulseAudio backend, and has to be in place before the windows are created.
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        server = std::make_unique<PulseServer>();
        // PulseAudio gives each null sink a monitor input, which is what the list offers. The
        // default is the sink loaded second, so picking it cannot be confused with picking the
        // first.
        server->loadNullSink("speakers", "Speakers");
        server->loadNullSink("desk", "Desk_Speakers");
        server->setDefaultSink("desk");
        EditCube.fill(0);
        ViewCube.fill(0);
        // Every test starts from the window's defaults, whatever one before chose.
        programSettings().remove(QStringLiteral("liveSound"));
        app()->setDialogs(&dialogs);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        live = windows.liveSound.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Drops whatever was reported during start-up, so that tests can compare the whole list.
        dialogs.clear();
        live->LiveSoundAction->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(live));
    }
    void TearDown() override
    {
        // Destroys the windows, and with them any listening still going on, while the dialogs and
        // the server still exist.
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
        // Half of full scale on both channels, which the level bar should show as about 50.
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
    // A pattern of a single LED, so that the effect's many LEDs are easy to tell from it.
    EditCube[5] = 1;
    w->showPattern(EditCube);
    const CubeBuffer pattern = EditCube;

    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening()) << live->LabelMessage->text().toStdString();
    playTone("desk");
    ASSERT_TRUE(eventually([&] { return live->Level->value() > 40; }));
    // An amplitude of 0.5 is about 50 on the bar; together with the wait above, values from 41 to
    // 55 pass.
    EXPECT_LE(live->Level->value(), 55) << "half of full scale";
    EXPECT_TRUE(w->previewing());
    EXPECT_GT(litCount(ViewCube), 8) << "the effect shows through the editor";

    live->CheckBoxListen->setChecked(false);
    EXPECT_FALSE(live->listening());
    EXPECT_FALSE(w->previewing());
    // Listening changes only what is shown. The edited cube stays as it was, which is how the
    // pattern can come back.
    EXPECT_EQ(EditCube, pattern);
    EXPECT_EQ(ViewCube, pattern) << "the pattern comes back";
    EXPECT_EQ(live->Level->value(), 0);
}

TEST_F(LiveSoundWindowTest, AnInputThatGoesIsReportedAndListeningStops)
{
    // The module number is kept so that the device can be taken away again while it is in use.
    const int module = server->loadNullSink("usb", "USB_Headset");
    // The server announces a new device on its own time.
    ASSERT_TRUE(eventually([&] {
        // The test refreshes the list on each try, since the new sink may not be known to the
        // server's clients at the first one.
        live->ButtonRefresh->click();
        return live->ComboInput->findText("Monitor of USB_Headset") >= 0;
    }));
    const int index = live->ComboInput->findText("Monitor of USB_Headset");
    live->ComboInput->setCurrentIndex(index);
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    server->unloadModule(module);
    // Nobody touches the window here: it must notice the loss itself, untick the box and give
    // exactly one message.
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
    // Locking the editor stands for a playing animation, so no animation has to run.
    w->setEditingLocked(true);
    live->CheckBoxListen->setChecked(true);
    EXPECT_FALSE(live->listening());
    // The tick must not stay behind after a refusal, or the box would claim a listening that never
    // began.
    EXPECT_FALSE(live->CheckBoxListen->isChecked());
    EXPECT_EQ(live->LabelMessage->text(), "Not while the animation plays.");
    w->setEditingLocked(false);

    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    // Closing hides the window without destroying it, so opening it again finds the chosen input
    // but no listening.
    live->close();
    EXPECT_FALSE(live->isVisible());
    EXPECT_FALSE(live->listening());
    EXPECT_FALSE(live->CheckBoxListen->isChecked());
    live->LiveSoundAction->trigger();
    EXPECT_EQ(live->ComboInput->currentText(), "Monitor of Desk_Speakers") << "choices kept";
}

// The windows go before the server, and new ones are then built with no server at all, as at a
// program start.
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

// Depth layers (0 front .. 7 back) with any LED lit.
std::vector<int> litDepths(const CubeBuffer& cube)
{
    // One entry for each lit layer, from front to back, so a size of 8 means that every layer has
    // light.
    std::vector<int> out;
    for (int z = 0; z < effects::Edge; ++z) {
        bool any = false;
        for (int x = 0; x < effects::Edge; ++x)
            for (int y = 0; y < effects::Edge; ++y)
                any = any || effects::lit(cube, x, y, z);
        if (any)
            out.push_back(z);
    }
    return out;
}

TEST_F(LiveSoundWindowTest, AParameterChangedWhileListeningIsSeenAtOnce)
{
    live->ComboEffect->setCurrentIndex(live->ComboEffect->findData("columns"));
    // The parameter pages stand in the same order as the effects, so one index serves both.
    ASSERT_EQ(live->StackParams->currentIndex(), live->ComboEffect->currentIndex())
        << "the chosen effect's parameters are shown";
    // Each control is named after its effect and parameter, joined by a dot.
    auto* step = live->findChild<QSpinBox*>("columns.step-ms");
    auto* decay = live->findChild<QSpinBox*>("columns.decay-ms");
    ASSERT_TRUE(step && decay);
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening()) << live->LabelMessage->text().toStdString();
    // Longer than the usual tone, because it has to last through both settings of the effect.
    playTone("desk", 8.0);
    ASSERT_TRUE(eventually([&] { return live->Level->value() > 40; }));

    // A long memory that steps back quickly: the tone's columns reach the back layer.
    decay->setValue(3000);
    // At 10 ms a step the columns need less than a tenth of a second to the back, while the 3000
    // ms decay keeps them lit on the way.
    step->setValue(10);
    ASSERT_TRUE(eventually([&] { return litDepths(ViewCube).size() == 8; }));

    // Stepping back only every two seconds: the effect starts over with it, only the front
    // layer shows the tone for a good while.
    step->setValue(2000);
    // Long enough for the old columns to be gone if the effect started over, yet well short of the
    // first 2000 ms step. Only layer 0 may be lit.
    QTest::qWait(400);
    ASSERT_TRUE(live->listening());
    EXPECT_EQ(litDepths(ViewCube), std::vector<int>{0});
    live->CheckBoxListen->setChecked(false);
}

TEST_F(LiveSoundWindowTest, ARecordingIsInsertedAfterTheSelectedFrameAsOneUndoStep)
{
    Sequence& sequence = windows.animation->sequence();
    ASSERT_EQ(sequence.count(), 1);
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    playTone("desk");
    // Recording starts only once the tone is heard, so that no dark frame comes first.
    ASSERT_TRUE(eventually([&] { return live->Level->value() > 40; }));
    const int stepsBefore = windows.undoStack->count();

    live->CheckBoxRecord->setChecked(true);
    QTest::qWait(300);
    live->CheckBoxRecord->setChecked(false);
    EXPECT_TRUE(live->listening()) << "recording ends, listening goes on";
    // The sequence began with one frame, so everything beyond it was recorded.
    const int recorded = sequence.count() - 1;
    ASSERT_GE(recorded, 3) << live->LabelMessage->text().toStdString();
    ASSERT_EQ(windows.undoStack->count(), stepsBefore + 1);
    // Undo texts count from 0, so the step just added sits at the old count.
    EXPECT_EQ(windows.undoStack->text(stepsBefore),
              QStringLiteral("Insert live recording (%1 frames)").arg(recorded));
    // Each frame was shown for at least a block of sound (512 frames: 10.7 ms at 48 kHz).
    for (int i = 1; i <= recorded; ++i) {
        EXPECT_GE(sequence.frame(i).durationMs, 10) << i;
        // No frame can have been shown much longer than the 300 ms the recording lasted.
        EXPECT_LE(sequence.frame(i).durationMs, 300) << i;
        EXPECT_GT(litCount(sequence.frame(i).cube), 0) << i << ": the tone shows";
    }
    // A single undo has to take out all the recorded frames together.
    windows.undoStack->undo();
    EXPECT_EQ(sequence.count(), 1);
    live->CheckBoxListen->setChecked(false);
}

TEST_F(LiveSoundWindowTest, ARecordingStopsAtTheAnimationsFrameLimit)
{
    // Leaves room for exactly three frames: 99997 + 3 reaches the limit of 100000 that the message
    // names.
    std::vector<Frame> frames(static_cast<std::size_t>(Sequence::MaxFrames - 3));
    windows.animation->sequence() = Sequence(std::move(frames));
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    playTone("desk");
    live->CheckBoxRecord->setChecked(true);
    // The box unticks itself when the animation is full; the test never does it.
    ASSERT_TRUE(eventually([&] { return !live->CheckBoxRecord->isChecked(); }));
    EXPECT_EQ(windows.animation->sequence().count(), Sequence::MaxFrames);
    EXPECT_EQ(live->LabelMessage->text(),
              "Recording stopped: the animation holds at most 100000 frames. 3 frames recorded "
              "and inserted.");
    EXPECT_TRUE(live->listening());
    live->CheckBoxListen->setChecked(false);
}

// Both windows show their frames through the same editor preview, so whichever runs first keeps it
// and the other is refused with a message.
TEST_F(LiveSoundWindowTest, TheEffectsPreviewIsRefusedWhileListeningAndTheOtherWayRound)
{
    TfrmEffects& fx = *windows.effects;
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    // The preview begins with the first live frame, not with the tick, hence the wait.
    ASSERT_TRUE(eventually([&] { return w->previewing(); })) << "the live frames show";
    fx.CheckBoxPreview->setChecked(true);
    EXPECT_FALSE(fx.CheckBoxPreview->isChecked());
    EXPECT_EQ(fx.LabelStatus->text(), "No preview while the Live sound window listens.");
    EXPECT_TRUE(live->listening()) << "the refusal leaves listening alone";
    EXPECT_TRUE(w->previewing());

    live->CheckBoxListen->setChecked(false);
    EXPECT_FALSE(w->previewing());
    fx.CheckBoxPreview->setChecked(true);
    EXPECT_TRUE(fx.CheckBoxPreview->isChecked()) << fx.LabelStatus->text().toStdString();
    ASSERT_TRUE(eventually([&] { return w->previewing(); })) << "the effect's frames show";
    live->CheckBoxListen->setChecked(true);
    EXPECT_FALSE(live->listening());
    EXPECT_EQ(live->LabelMessage->text(), "Not while the effects preview runs.");
    // Ends the preview before the windows are torn down.
    fx.CheckBoxPreview->setChecked(false);
}

TEST_F(LiveSoundWindowTest, ChoicesAreKeptAndRestoringNeverStartsListening)
{
    live->ComboInput->setCurrentIndex(live->ComboInput->findText("Monitor of Speakers"));
    live->ComboGain->setCurrentIndex(3);
    // The delay, flash time and bars differ from the defaults checked at the end (250 against 0,
    // 55 against 30, 8 against 4), so a choice that was lost would show.
    live->SpinDelay->setValue(250);
    live->ComboEffect->setCurrentIndex(live->ComboEffect->findData("strobe"));
    live->findChild<QSpinBox*>("strobe.flash-ms")->setValue(55);
    live->CheckBoxSwitchOnBeats->setChecked(true);
    live->SpinBars->setValue(8);
    // Left on while the windows are destroyed, which is the case that might tempt the new window
    // to start by itself.
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    const QString gain = live->ComboGain->currentText();

    // The old windows are gone before the new ones are built, as between two runs of the program.
    windows = AppWindows();
    windows = createAppWindows(dialogs);
    w = windows.main.get();
    live = windows.liveSound.get();
    EXPECT_FALSE(live->listening());
    EXPECT_FALSE(live->CheckBoxListen->isChecked());
    live->LiveSoundAction->trigger();
    EXPECT_FALSE(live->listening()) << "showing the window does not listen either";
    EXPECT_FALSE(w->previewing());
    EXPECT_EQ(live->ComboInput->currentText(), "Monitor of Speakers");
    EXPECT_EQ(live->ComboGain->currentText(), gain);
    EXPECT_EQ(live->SpinDelay->value(), 250);
    EXPECT_EQ(live->ComboEffect->currentData().toString(), "strobe");
    EXPECT_EQ(live->StackParams->currentIndex(), live->ComboEffect->currentIndex());
    EXPECT_EQ(live->findChild<QSpinBox*>("strobe.flash-ms")->value(), 55);
    EXPECT_TRUE(live->CheckBoxSwitchOnBeats->isChecked());
    EXPECT_EQ(live->SpinBars->value(), 8);

    // An edited settings file puts nothing out of range into a control.
    windows = AppWindows();
    {
        // The block ends the settings object, which writes the values out before the new windows
        // read them.
        QSettings s = programSettings();
        s.setValue("liveSound/delayMs", 99999);
        s.setValue("liveSound/gain", "7");
        s.setValue("liveSound/effect", "no-such-effect");
        s.setValue("liveSound/params/strobe/flash-ms", "5000");
        s.setValue("liveSound/switchBars", -3);
    }
    windows = createAppWindows(dialogs);
    live = windows.liveSound.get();
    // A value out of range gives way to the default and is not moved to the nearest limit: 99999
    // becomes 0, and -3 bars become 4.
    EXPECT_EQ(live->SpinDelay->value(), 0);
    EXPECT_EQ(live->ComboGain->currentText(), "Auto");
    EXPECT_EQ(live->ComboEffect->currentData().toString(), "columns");
    EXPECT_EQ(live->findChild<QSpinBox*>("strobe.flash-ms")->value(), 30);
    EXPECT_EQ(live->SpinBars->value(), 4);
}

TEST_F(LiveSoundWindowTest, TappedBeatsSwitchTheEffectOnTheDownbeat)
{
    live->ComboEffect->setCurrentIndex(live->ComboEffect->findData("pulse"));
    // The shortest stretch between switches, to keep the wait for one short.
    live->SpinBars->setValue(1);
    live->CheckBoxSwitchOnBeats->setChecked(true);
    live->CheckBoxListen->setChecked(true);
    ASSERT_TRUE(live->listening());
    // The monitor of a silent sink: the analysis hears no beats, only the taps make them.
    ASSERT_TRUE(eventually([&] { return w->previewing(); }));
    // Taps 250 ms apart make about 240 beats a minute, since 60000 / 250 = 240.
    for (int tap = 0; tap < 4; ++tap) {
        live->ButtonTap->click();
        QTest::qWait(250);
    }
    EXPECT_TRUE(live->tempo().tapped());
    EXPECT_TRUE(live->LabelTempo->text().endsWith("BPM (tapped)"))
        << live->LabelTempo->text().toStdString();
    const int pulse = live->ComboEffect->currentIndex();
    ASSERT_TRUE(eventually([&] { return live->ComboEffect->currentIndex() != pulse; }));
    // One step on from "pulse", which also shows that only a single switch has happened so far.
    EXPECT_EQ(live->ComboEffect->currentIndex(), pulse + 1) << "the next effect in the list";
    EXPECT_EQ(live->StackParams->currentIndex(), pulse + 1);
    // The setting still names the effect picked by hand, so the next start would begin with that
    // one.
    EXPECT_EQ(programSettings().value("liveSound/effect").toString(), "pulse")
        << "the beat's choice is not kept as the user's";
    live->CheckBoxListen->setChecked(false);
}

} // namespace
