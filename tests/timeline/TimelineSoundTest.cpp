// The animation window with a song: played on the layer's silent sink, whose heard position
// keeps real time, with sounds made by sox.
#include "AudioLibrary.h"
#include "MarkCommands.h"
#include "MarkerBar.h"
#include "SequenceFormat.h"
#include "SoundLane.h"
#include "SoxTracks.h"
#include "TimelineFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

using vellmoor::beats::testing::clickTrack;
using vellmoor::beats::testing::haveProgram;
using vellmoor::beats::testing::run;
using vellmoor::beats::testing::scratchPath;

namespace {

std::string tone(const std::string& name, double seconds, int rate = 44100)
{
    const std::string path = scratchPath(name);
    run("sox -R -n -r " + std::to_string(rate) + " -c 1 -b 16 '" + path + "' synth " +
        std::to_string(seconds) + " sine 440 vol 0.5");
    return path;
}

Sequence sequenceWith(const std::vector<std::uint16_t>& durations)
{
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < durations.size(); ++i)
        frames.push_back({patternFor(static_cast<int>(i)), durations[i]});
    return Sequence(std::move(frames));
}

class TimelineSoundTest : public TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        ASSERT_TRUE(haveProgram("sox")) << "sox is not installed (scripts/install-deps.sh)";
        // The music window started the layer on the default output; the tests want the
        // silent sink on every machine, so that nothing is heard and time is exact.
        ASSERT_TRUE(AudioLib::AudioLibHandle) << "the audio layer did not load";
        ASSERT_TRUE(AudioLib::HasSoundLaneCalls());
        AudioLib::BASS_Free();
        ASSERT_NE(AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr), 0);
        openTimeline();
    }

    static bool waitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // A new strip for the animation's song: replacing the animation replaces its song too.
    void setFrames(const std::vector<std::uint16_t>& durations)
    {
        Sequence s = sequenceWith(durations);
        s.setSoundPath(sequence().soundPath());
        setSequence(std::move(s));
    }

    void chooseSound(const std::string& path)
    {
        dialogs.chosenFiles.push_back(QString::fromStdString(path));
        t->SoundAction->trigger();
    }

    std::int64_t startOf(int frame)
    {
        std::int64_t ms = 0;
        for (int i = 0; i < frame; ++i)
            ms += sequence().frame(i).durationMs;
        return ms;
    }
};

// The song's real playback on a machine that may be busy: which frame each heard position
// chooses is pinned down with a clock the test moves (FramePlayerTest); here the frames
// come in playing order, never before their time, and the song starts over with each pass.
// A busy machine may pass over frames, so no timing is asserted.
TEST_F(TimelineSoundTest, FramesFollowTheHeardPositionFromAnyFrameAndAcrossALoop)
{
    const std::string song = tone("song.wav", 3.0);
    const std::vector<std::uint16_t> durations{60, 80, 100, 70, 90, 50, 120, 60, 80, 110};
    const int count = static_cast<int>(durations.size());
    struct Case
    {
        int start;
        bool loop;
        int frames; // shown before the test stops; the most shown without loop
    } cases[] = {{0, false, 10}, {7, false, 3}, {7, true, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << (c.loop ? " looping" : ""));
        setFrames(durations);
        if (t->soundPath().isEmpty())
            chooseSound(song);
        clickFrame(c.start);
        ASSERT_EQ(sequence().selected(), c.start);
        t->CheckBoxLoop->setChecked(c.loop);
        struct Shown
        {
            int frame;
            std::int64_t step;
            std::optional<double> heard;
        };
        std::vector<Shown> shown;
        const auto connection = QObject::connect(&t->player(), &FramePlayer::showFrame, [&](int f) {
            shown.push_back({f, t->player().position().step, t->soundHeardSeconds()});
            if (static_cast<int>(shown.size()) == c.frames && c.loop)
                t->ButtonStop->click();
        });
        t->ButtonPlay->click();
        ASSERT_TRUE(waitFor([&] { return !t->playing(); }, 60000));
        QObject::disconnect(connection);
        ASSERT_FALSE(shown.empty());
        if (c.loop) {
            ASSERT_EQ(static_cast<int>(shown.size()), c.frames);
        } else {
            ASSERT_LE(static_cast<int>(shown.size()), c.frames);
            EXPECT_EQ(shown.back().frame, count - 1) << "the animation ends on its last frame";
        }
        EXPECT_EQ(shown.front().step, 0);
        EXPECT_EQ(shown.front().frame, c.start);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Shown& s = shown[i];
            ASSERT_TRUE(s.heard.has_value()) << "frame " << s.frame << " without the song";
            const double heardMs = *s.heard * 1000;
            // The frame of its step, in playing order.
            const std::int64_t firstPass = count - c.start;
            const int frameOfStep = s.step < firstPass
                                        ? c.start + static_cast<int>(s.step)
                                        : static_cast<int>((s.step - firstPass) % count);
            EXPECT_EQ(s.frame, frameOfStep) << "step " << s.step;
            EXPECT_GE(heardMs, static_cast<double>(startOf(s.frame)) - 1) << "early: frame " << s.frame;
            if (i == 0)
                continue;
            EXPECT_GT(s.step, shown[i - 1].step);
            // A new pass starts the song over: it is heard from that pass's start again.
            const auto passOf = [&](std::int64_t step) {
                return step < firstPass ? 0 : 1 + (step - firstPass) / count;
            };
            if (passOf(s.step) != passOf(shown[i - 1].step)) {
                EXPECT_LT(heardMs, *shown[i - 1].heard * 1000)
                    << "the song did not start over at step " << s.step;
            }
        }
        // The song stops with the frames: at the end of an animation shorter than it, or Stop.
        EXPECT_FALSE(t->soundHeardSeconds().has_value());
    }
}

TEST_F(TimelineSoundTest, FramesGoOnByTheClockAfterAShorterSongWithoutAJump)
{
    chooseSound(tone("short.wav", 0.25));
    setFrames(std::vector<std::uint16_t>(8, 70)); // 560 ms
    clickFrame(0);
    // Each frame's time into the animation, and the steady time since Play when shown. A
    // clock that jumped ahead as the song ended would show frames before their time; the
    // song is heard no earlier than it was played, so a frame's time never runs ahead.
    struct Shown
    {
        int frame;
        std::chrono::nanoseconds due;
        std::chrono::nanoseconds since;
    };
    std::vector<Shown> shown;
    std::optional<PlaybackPacer::TimePoint> firstDue;
    const auto played = std::chrono::steady_clock::now();
    const auto connection = QObject::connect(&t->player(), &FramePlayer::showFrame, [&](int f) {
        const auto due = t->player().position().shownFrom;
        if (!firstDue)
            firstDue = due;
        shown.push_back({f, due - *firstDue, std::chrono::steady_clock::now() - played});
    });
    t->ButtonPlay->click();
    ASSERT_TRUE(waitFor([&] { return !t->playing(); }, 60000));
    QObject::disconnect(connection);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().frame, 7);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(shown[i].frame, shown[i - 1].frame);
        }
        EXPECT_EQ(shown[i].due, std::chrono::milliseconds(70 * shown[i].frame));
        EXPECT_LE(shown[i].due, shown[i].since + std::chrono::milliseconds(2))
            << "frame " << shown[i].frame << " before its time";
    }
}

TEST_F(TimelineSoundTest, TheLaneLinesUpWithTheStripAndAClickChoosesTheFrameAtItsTime)
{
    chooseSound(tone("lane.wav", 2.0));
    ASSERT_TRUE(t->SoundLane1->isVisible());
    EXPECT_TRUE(t->TimeScaleAction->isChecked()) << "on by default with a song";
    setFrames({100, 300, 50, 200});
    struct Case
    {
        double ms;
        int frame;
    } cases[] = {{10, 0}, {150, 1}, {380, 1}, {425, 2}, {600, 3}};
    for (const bool timeScale : {true, false}) {
        t->TimeScaleAction->setChecked(timeScale);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.ms << " ms, time scale " << timeScale);
            sequence().select(c.frame == 0 ? 3 : 0); // away from the frame expected
            t->FrameStrip1->horizontalScrollBar()->setValue(
                static_cast<int>(t->FrameStrip1->axis().xAtMs(c.ms)) - 40);
            const int x = static_cast<int>(t->SoundLane1->xAtMs(c.ms));
            ASSERT_GE(x, 0);
            ASSERT_LT(x, t->SoundLane1->width());
            EXPECT_EQ(t->FrameStrip1->axis().frameAtMs(t->SoundLane1->msAtX(x)), c.frame);
            // The frame above the same x in the strip is that frame.
            const QPoint inStrip = t->FrameStrip1->viewport()->mapFrom(
                t, t->SoundLane1->mapTo(t, QPoint(x, 5)));
            EXPECT_EQ(t->FrameStrip1->frameAt({inStrip.x(), 5}), c.frame);
            QTest::mouseClick(t->SoundLane1, Qt::LeftButton, {}, QPoint(x, 5));
            EXPECT_EQ(sequence().selected(), c.frame);
        }
    }
}

TEST_F(TimelineSoundTest, TheEnvelopeIsReadInTheBackgroundAndDroppedWhenTheSongChanges)
{
    const std::string longSong = tone("long.wav", 1200, 22050);
    const std::string shortSong = tone("other.wav", 2.0);
    QElapsedTimer timer;
    timer.start();
    // How long anything takes depends on the machine; that choosing does not wait for the
    // reading shows in the song not being read yet when it returns, and that the window
    // handles events meanwhile in the progress coming in while the test waits for events.
    chooseSound(longSong);
    EXPECT_FALSE(t->soundAnalysed());
    auto* progress = t->SoundLane1->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    // The window keeps handling events while the song is read.
    while (progress->value() < 10 && timer.elapsed() < 60000) {
        QTest::qWait(10);
        EXPECT_TRUE(progress->isVisible());
    }
    ASSERT_LT(progress->value(), 100) << "too short a song to see it being read";
    EXPECT_FALSE(t->soundAnalysed());
    // Another song: the first one's reading is dropped (its work stops on the cancel, as
    // the beat detection's tests show), the new one read.
    chooseSound(shortSong);
    EXPECT_FALSE(t->soundAnalysed());
    ASSERT_TRUE(waitFor([&] { return t->soundAnalysed(); }, 10000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(t->SoundLane1->hasEnvelope());
    EXPECT_EQ(t->soundPath(), QString::fromStdString(shortSong));
    EXPECT_EQ(undoStack().count(), 2);
    undoStack().undo();
    EXPECT_EQ(t->soundPath(), QString::fromStdString(longSong));
    undoStack().undo();
    EXPECT_TRUE(t->soundPath().isEmpty());
    EXPECT_FALSE(t->SoundLane1->isVisible());
}

TEST_F(TimelineSoundTest, BeatsTimeFramesInOneUndoStepEach)
{
    // 120 BPM after 0.37 s: beats at 370, 870, 1370 ... ms.
    chooseSound(clickTrack("beats.wav", 120, 16, 0.37));
    ASSERT_TRUE(waitFor([&] { return t->soundAnalysed(); }, 20000));
    ASSERT_TRUE(t->FramePerBeatAction->isEnabled());

    setFrames({100, 100, 100});
    const int before = undoStack().count();
    clickFrame(1);
    t->FitBeatsAction->trigger();
    ASSERT_EQ(undoStack().count(), before + 1);
    // Frame 1 starts at 100 and lasts until the first beat after it, so frame 2 is on it.
    EXPECT_EQ(sequence().frame(0).durationMs, 100);
    EXPECT_NEAR(startOf(2), 370, 15);
    EXPECT_EQ(sequence().frame(2).durationMs, 100);
    undoStack().undo();
    EXPECT_EQ(sequence().frame(1).durationMs, 100);

    // The intro before the first beat is frame 0; then a frame on every beat, half-beat or bar.
    struct Division
    {
        QAction* action;
        int frames;
        int stepMs;
    };
    for (const Division& d :
         {Division{t->FramePerBeatAction, 17, 500}, Division{t->FramePerHalfBeatAction, 32, 250},
          Division{t->FramePerBarAction, 5, 2000}}) {
        SCOPED_TRACE(d.action->text().toStdString());
        ASSERT_TRUE(d.action->isEnabled());
        d.action->trigger();
        ASSERT_EQ(undoStack().count(), before + 1);
        ASSERT_EQ(sequence().count(), d.frames);
        EXPECT_NEAR(sequence().frame(0).durationMs, 370, 15);
        for (int k = 1; k < d.frames; ++k) {
            EXPECT_NEAR(startOf(k), 370 + d.stepMs * (k - 1), 15) << "frame " << k;
            EXPECT_EQ(sequence().frame(k).cube, CubeBuffer{}) << "frame " << k << " is not dark";
        }
        undoStack().undo();
        EXPECT_EQ(sequence().count(), 3);
    }
}

TEST_F(TimelineSoundTest, WithoutTheLayerSoundIsOffAndSaysWhy)
{
    AudioLib::UnloadAudioLibrary();
    clickFrame(0); // any change refreshes the window's controls
    t->ButtonNewFrame->click();
    EXPECT_FALSE(t->SoundAction->isEnabled());
    EXPECT_FALSE(t->NoSoundAction->isEnabled());
    EXPECT_TRUE(t->SoundAction->toolTip().contains(QStringLiteral("audio layer")));
    EXPECT_EQ(t->SoundAction->toolTip(), t->NoSoundAction->toolTip());
}

TEST_F(TimelineSoundTest, AnOpenedFileBringsItsSongAMissingOneIsReportedOnce)
{
    const std::string song = tone("opened.wav", 1.0);
    const std::string gone = tone("gone.wav", 1.0);
    Sequence withSong = sequenceWith({100, 200});
    struct Case
    {
        const char* file;
        std::string sound;
        std::deque<bool> answers; // to the offer of a player's song
        bool taken;
        int messages, questions;
    } cases[] = {
        {"song.ledseq", song, {}, true, 0, 0},
        {"gone.ledseq", gone, {}, false, 1, 0},
        {"yes.fseq", song, {true}, true, 0, 1},
        {"no.fseq", song, {false}, false, 0, 1},
        {"gone.fseq", gone, {true}, false, 1, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QString::fromStdString(scratchPath(c.file));
        withSong.setSoundPath(QString::fromStdString(c.sound));
        SequenceFormats::byShortName(QFileInfo(path).suffix())->write(withSong, path);
    }
    std::filesystem::remove(gone);
    for (Case& c : cases) {
        SCOPED_TRACE(c.file);
        setSequence(sequenceWith({100})); // without a song
        dialogs.messages.clear();
        dialogs.questions.clear();
        dialogs.answers = c.answers;
        dialogs.chosenFiles = {QString::fromStdString(scratchPath(c.file))};
        t->ButtonOpen->click();
        EXPECT_EQ(sequence().count(), 2) << "the animation did not open";
        EXPECT_EQ(t->soundPath(), c.taken ? QString::fromStdString(song) : QString());
        EXPECT_EQ(sequence().soundPath(), t->soundPath());
        EXPECT_EQ(t->SoundLane1->isVisible(), c.taken);
        ASSERT_EQ(static_cast<int>(dialogs.messages.size()), c.messages);
        if (c.messages) {
            EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("gone.wav")));
        }
        EXPECT_EQ(static_cast<int>(dialogs.questions.size()), c.questions);
        // Opening starts a fresh history: nothing to undo, nothing asked or reported again.
        EXPECT_FALSE(undoStack().canUndo());
        undoStack().undo();
        EXPECT_EQ(t->soundPath(), c.taken ? QString::fromStdString(song) : QString());
        EXPECT_EQ(static_cast<int>(dialogs.messages.size()), c.messages);
        EXPECT_EQ(static_cast<int>(dialogs.questions.size()), c.questions);
    }
}

TEST_F(TimelineSoundTest, TheTempoIsShownAndASongWithoutABeatSaysSo)
{
    chooseSound(clickTrack("tempo.wav", 120, 16, 0.37));
    ASSERT_TRUE(waitFor([&] { return t->soundAnalysed(); }, 20000));
    EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("120.0 BPM"));
    EXPECT_TRUE(t->LabelStatus->text().endsWith(QStringLiteral("120.0 BPM")))
        << t->LabelStatus->text().toStdString();
    EXPECT_FALSE(t->FramePerBarAction->toolTip().startsWith(QStringLiteral("No steady beat")));
    EXPECT_TRUE(t->SoundLane1->toolTip().isEmpty());

    chooseSound(tone("held.wav", 12));
    ASSERT_TRUE(waitFor([&] { return t->soundAnalysed(); }, 20000));
    EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("No steady beat"));
    EXPECT_FALSE(t->LabelStatus->text().contains(QStringLiteral("BPM")));
    const QString why = QStringLiteral("No steady beat found in held.wav");
    EXPECT_EQ(t->SoundLane1->toolTip(), why);
    for (QAction* a : {t->FitBeatsAction, t->FramePerBeatAction, t->FramePerHalfBeatAction,
                       t->FramePerBarAction}) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_EQ(a->toolTip(), why) << a->text().toStdString();
    }
}

// The grid as the window uses it, rounded to whole microseconds as a file keeps it.
std::vector<double> rounded(std::vector<double> beats)
{
    for (double& b : beats)
        b = std::round(b * 1000.0) / 1000.0;
    return beats;
}

TEST_F(TimelineSoundTest, EachGridCorrectionIsOneUndoStepAndTheGridComesBackOnOpen)
{
    // 120 BPM after 0.37 s: beats at 370, 870, 1370 ... ms.
    chooseSound(clickTrack("grid.wav", 120, 16, 0.37));
    ASSERT_TRUE(waitFor([&] { return t->soundAnalysed(); }, 20000));
    setFrames({1000, 1000, 6000});
    const std::vector<double> analysed = t->songBeats();
    ASSERT_GE(analysed.size(), 8u);
    ASSERT_NEAR(analysed[0], 370, 15);
    ASSERT_TRUE(t->HalveTempoAction->isEnabled());

    std::deque<double> taps;
    t->tapClock = [&]() -> std::optional<double> {
        if (taps.empty())
            return std::nullopt;
        const double at = taps.front();
        taps.pop_front();
        return at;
    };
    struct Edit
    {
        const char* text;
        std::function<void()> act;
        std::function<void(const std::vector<double>&)> check;
    };
    const Edit edits[] = {
        {"Halve tempo", [&] { t->HalveTempoAction->trigger(); },
         [&](const std::vector<double>& g) {
             EXPECT_EQ(g.front(), analysed[0]);
             EXPECT_EQ(g[1], analysed[2]);
             EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("60.0 BPM"));
             EXPECT_TRUE(t->LabelStatus->text().contains(QStringLiteral("60.0 BPM")));
         }},
        {"Double tempo", [&] { t->DoubleTempoAction->trigger(); },
         [&](const std::vector<double>& g) {
             EXPECT_NEAR(g[1], (analysed[0] + analysed[1]) / 2, 1e-9);
             EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("240.0 BPM"));
         }},
        {"Nudge beats 10 ms earlier", [&] { QTest::keyClick(t->FrameStrip1, Qt::Key_BracketLeft); },
         [&](const std::vector<double>& g) { EXPECT_NEAR(g[0], analysed[0] - 10, 1e-9); }},
        {"Nudge beats 10 ms later", [&] { t->NudgeLaterAction->trigger(); },
         [&](const std::vector<double>& g) { EXPECT_NEAR(g[3], analysed[3] + 10, 1e-9); }},
        // The current frame's start, frame 1 at 1000 ms: the beat nearest it (870) moves there.
        {"Set downbeat",
         [&] {
             clickFrame(1);
             t->SetDownbeatAction->trigger();
         },
         [&](const std::vector<double>& g) {
             EXPECT_NEAR(g[1], 1000, 1e-9);
             EXPECT_NEAR(g[2] - g[1], analysed[2] - analysed[1], 1e-9);
         }},
        // A lane click within the current frame is "here" instead.
        {"Set downbeat",
         [&] {
             QTest::mouseClick(t->SoundLane1, Qt::LeftButton, {},
                               QPoint(qRound(t->SoundLane1->xAtMs(2200)), 20));
             ASSERT_EQ(sequence().selected(), 2);
             t->SetDownbeatAction->trigger();
         },
         [&](const std::vector<double>& g) {
             const double here = *t->SoundLane1->lastClickMs();
             EXPECT_NEAR(here, 2200, 50);
             EXPECT_TRUE(std::any_of(g.begin(), g.end(),
                                     [&](double b) { return std::abs(b - here) < 1e-9; }));
         }},
        // Three taps set nothing; the fourth sets tempo and phase, a fifth refines that step.
        {"Tap tempo",
         [&] {
             taps = {1010, 1500, 2000, 2510, 3000};
             for (int k = 0; k < 3; ++k)
                 t->TapTempoAction->trigger();
             ASSERT_EQ(sequence().beatGrid(), std::vector<double>{});
             QTest::keyClick(t->FrameStrip1, Qt::Key_T);
             t->TapTempoAction->trigger();
         },
         [&](const std::vector<double>& g) {
             // The straight line through the five taps: 499 ms a beat, one at 8 ms.
             EXPECT_NEAR(g[1] - g[0], 499.0, 1e-6);
             EXPECT_NEAR(g[0], 8.0, 1e-6);
             EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("120.2 BPM"));
         }},
    };
    const int before = undoStack().count();
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.text);
        e.act();
        ASSERT_EQ(undoStack().count(), before + 1);
        EXPECT_EQ(undoStack().undoText(), QString::fromLatin1(e.text));
        const std::vector<double> grid = t->songBeats();
        ASSERT_GE(grid.size(), 2u);
        EXPECT_EQ(grid, sequence().beatGrid());
        e.check(grid);
        undoStack().undo();
        EXPECT_EQ(t->songBeats(), analysed);
        EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("120.0 BPM"));
    }

    // Straighten: a wobbling grid becomes an even one.
    std::vector<double> wobbly = analysed;
    for (std::size_t k = 0; k < wobbly.size(); ++k)
        wobbly[k] += k % 2 ? 12.0 : -12.0;
    undoStack().push(new SetBeatGridCommand(*windows.animation, wobbly, QStringLiteral("wobble")));
    t->StraightenBeatsAction->trigger();
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Straighten beats"));
    const std::vector<double> straight = t->songBeats();
    for (std::size_t k = 2; k < straight.size(); ++k)
        EXPECT_NEAR(straight[k] - straight[k - 1], straight[1] - straight[0], 1e-6);

    // Saved with the animation and back on open, the song with it.
    t->HalveTempoAction->trigger();
    const std::vector<double> kept = t->songBeats();
    const QString file = QString::fromStdString(scratchPath("grid.ledseq"));
    dialogs.chosenFiles = {file};
    t->SaveAsAction->trigger();
    setFrames({100});
    sequence().setBeatGrid({});
    dialogs.chosenFiles = {file};
    t->ButtonOpen->click();
    ASSERT_EQ(sequence().count(), 3);
    EXPECT_EQ(rounded(t->songBeats()), rounded(kept));
    EXPECT_EQ(t->SoundLane1->tempoText(), QStringLiteral("60.0 BPM"));

    // A new song drops the grid made for the old one; undo brings both back.
    chooseSound(clickTrack("other.wav", 100, 8, 0.2));
    EXPECT_TRUE(sequence().beatGrid().empty());
    undoStack().undo();
    EXPECT_EQ(rounded(sequence().beatGrid()), rounded(kept));
}

TEST_F(TimelineSoundTest, MarkersAreAddedRenamedJumpedToDeletedAndKeptInTheFile)
{
    setSequence(sequenceOf(5, 200));
    const int before = undoStack().count();
    clickFrame(2);
    QTest::keyClick(t->FrameStrip1, Qt::Key_M);
    clickFrame(4);
    t->AddMarkerAction->trigger();
    t->AddMarkerAction->trigger(); // one marker at a time: nothing
    const std::vector<Marker> added{{400, "Marker 1"}, {800, "Marker 2"}};
    EXPECT_EQ(sequence().markers(), added);
    EXPECT_EQ(undoStack().count(), before + 2);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Add marker"));
    ASSERT_TRUE(t->MarkerBar1->isVisible());

    // Ctrl+Alt+Left/Right from marker to marker, the marker selected with its frame.
    clickFrame(0);
    struct Jump
    {
        Qt::Key key;
        int frame;
    } jumps[] = {{Qt::Key_Right, 2},
                 {Qt::Key_Right, 4},
                 {Qt::Key_Right, 4},
                 {Qt::Key_Left, 2},
                 {Qt::Key_Left, 2}};
    for (const Jump& j : jumps) {
        QTest::keyClick(t->FrameStrip1, j.key, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(sequence().selected(), j.frame);
        EXPECT_EQ(t->MarkerBar1->selected(), j.frame == 2 ? 0 : 1);
    }

    // A double click asks for the new name, offering the old one.
    QCoreApplication::processEvents(); // the bar laid out since it appeared
    dialogs.texts = {QStringLiteral("  Chorus ")};
    QTest::mouseDClick(t->MarkerBar1, Qt::LeftButton, {}, t->MarkerBar1->markerRect(1).center());
    ASSERT_EQ(dialogs.textRequests.size(), 1u);
    EXPECT_EQ(dialogs.textRequests[0].offered, QStringLiteral("Marker 2"));
    EXPECT_EQ(sequence().markers()[1].name, QStringLiteral("Chorus"));
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Rename marker"));
    // Cancelled: nothing changes.
    t->RenameMarkerAction->trigger();
    EXPECT_EQ(undoStack().count(), before + 3);

    // Delete takes the selected marker, not the frame; then, with none selected, the frame.
    QTest::mouseClick(t->MarkerBar1, Qt::LeftButton, {}, t->MarkerBar1->markerRect(0).center());
    EXPECT_EQ(t->MarkerBar1->selected(), 0);
    EXPECT_EQ(sequence().selected(), 2);
    QTest::keyClick(t->FrameStrip1, Qt::Key_Delete);
    EXPECT_EQ(sequence().markers(), (std::vector<Marker>{{800, "Chorus"}}));
    EXPECT_EQ(sequence().count(), 5);
    EXPECT_EQ(undoStack().undoText(), QStringLiteral("Delete marker"));
    QTest::keyClick(t->FrameStrip1, Qt::Key_Delete);
    EXPECT_EQ(sequence().count(), 4);
    undoStack().undo();
    EXPECT_EQ(sequence().count(), 5);

    // Saved and opened again.
    const QString file = QString::fromStdString(scratchPath("markers.ledseq"));
    dialogs.chosenFiles = {file};
    t->SaveAsAction->trigger();
    setSequence(sequenceOf(1, 100));
    EXPECT_FALSE(t->MarkerBar1->isVisible());
    dialogs.chosenFiles = {file};
    t->ButtonOpen->click();
    EXPECT_EQ(sequence().markers(), (std::vector<Marker>{{800, "Chorus"}}));
    EXPECT_TRUE(t->MarkerBar1->isVisible());
    EXPECT_TRUE(t->MarkerBar1->accessibleDescription().contains(QStringLiteral("Chorus")));
}

} // namespace
