// The effects window beside the editor and the animation, through its real widgets: the
// preview playing through the editor and ending, the insert as one undo step, the formula's
// errors and the choices kept for the next start.
#include "CubeModel.h"
#include "EffectRegistry.h"
#include "PaintBox.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmEffects.h"
#include "TfrmLEDProject.h"
#include "TfrmSounds.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

// Each test drives a full set of application windows built by start() and reads the outcome from
// shared state: the global ViewCube, which is what the 3D view shows, the global EditCube, which
// is the editor's own pattern, the animation's sequence and the undo stack. Expected patterns come
// from framesOf(), which renders the same effect directly, without the window. The globals and the
// stored settings outlive a test, so SetUp() clears them before the windows are built.
class EffectsWindowTest : public ::testing::Test
{
protected:
    // Declared before the windows, which are created with a reference to it, so that it is
    // destroyed after them.
    RecordingDialogs dialogs;
    AppWindows windows;
    // Borrowed from the windows member, like fx below. Both dangle once that member is reassigned,
    // until start() sets them again.
    TfrmLEDProject* w = nullptr;
    TfrmEffects* fx = nullptr;

    void SetUp() override
    {
        // The effects window restores its last choices when it is built, so what an earlier test
        // left has to go before start().
        QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor")).remove("effects");
        EditCube.fill(0);
        ViewCube.fill(0);
        start();
    }
    void TearDown() override
    {
        // The windows go first, while the dialogs they were given still exist. The application
        // outlives the fixture, so its pointer to the dialogs is then cleared and cannot dangle.
        windows = AppWindows();
        app()->setDialogs(nullptr);
    }
    // Apart from SetUp(), the test of the kept choices calls this for a second start. That is why
    // the settings are cleared in SetUp() and not here.
    void start()
    {
        app()->setDialogs(&dialogs);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        fx = windows.effects.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Tests that count messages, such as the refusal expecting exactly one, need an empty
        // record from here on.
        dialogs.clear(); // the 3D view's notice on a machine without OpenGL
    }
    static VellmoorApplication* app()
    {
        return qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    }
    void openEffects()
    {
        w->EffectsAction->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fx));
    }
    // Selects an effect by its converter name, relying on the list's rows having the order of
    // effects::all(). The name must be one that all() contains, because the loop ends only on a
    // match.
    void choose(const char* name)
    {
        int row = 0;
        while (effects::all()[std::size_t(row)]->name() != QLatin1String(name))
            ++row;
        fx->ListEffects->setCurrentRow(row);
    }
    // Finds a parameter's widget by effect and key and casts it to T. A missing widget or a wrong
    // T fails the test but still returns null, because an ASSERT cannot be used in a function that
    // returns a value.
    template <typename T> T* control(const char* effect, const char* key)
    {
        auto* c = qobject_cast<T*>(fx->parameterControl(effect, key));
        EXPECT_NE(c, nullptr) << effect << "." << key;
        return c;
    }
    // Ticks "Preview" as an assistive tool's "Toggle" would: no click.
    void tickPreview(bool on = true)
    {
        // Asking for the state the box already has does nothing. Otherwise toggle() emits
        // toggled() but not clicked(), so the window has to react to the state and not to a mouse
        // click.
        if (fx->CheckBoxPreview->isChecked() != on)
            fx->CheckBoxPreview->toggle();
    }
    // Gives the patterns to expect, rendered without the window. The set holds "key=value"
    // assignments. A test that changes the seed in the window must pass the same seed here if the
    // effect's pattern depends on it, and likewise for the duration.
    static std::vector<CubeBuffer> framesOf(const char* name, const QStringList& set, int frames,
                                            int seed = 1, int durationMs = 100)
    {
        const effects::Effect& e = effects::named(name);
        effects::RenderSpec spec;
        spec.frames = frames;
        spec.seed = seed;
        spec.durationMs = durationMs;
        return effects::render(e, effects::Params::fromAssignments(e, set), spec);
    }
    Sequence& sequence() { return windows.animation->sequence(); }
    QUndoStack& undoStack() { return *windows.undoStack; }
    // The preview is over and the editor shows its own pattern everywhere.
    void expectEditorPatternBack()
    {
        // The tick, the effects window's own state and the main window's state are checked
        // separately, since one could end without the others. No events are processed in between,
        // so callers also prove that the preview ends at once.
        EXPECT_FALSE(fx->CheckBoxPreview->isChecked());
        EXPECT_FALSE(fx->previewRunning());
        EXPECT_FALSE(w->previewing());
        EXPECT_EQ(ViewCube, EditCube);
    }
};

TEST_F(EffectsWindowTest, OpensFromExtrasWithEveryEffectAndItsParametersAndClosingHidesIt)
{
    EXPECT_EQ(w->EffectsAction->text(), "Effects ...");
    EXPECT_TRUE(w->EffectsAction->isEnabled());
    EXPECT_FALSE(fx->isVisible());
    openEffects();
    EXPECT_EQ(fx->windowTitle(), "Effects");
    // An ASSERT, because item() returns null for a row that does not exist and the lines below
    // dereference rows 0 and 14.
    ASSERT_EQ(fx->ListEffects->count(), 15);
    // The window's name and the converter's, from the one list both use.
    EXPECT_EQ(fx->ListEffects->item(0)->text(), "Rain (rain)");
    EXPECT_EQ(fx->ListEffects->item(14)->text(), "Formula (formula)");
    EXPECT_EQ(fx->CheckBoxPreview->text(), "Preview");
    EXPECT_EQ(fx->ButtonInsert->text(), "Insert");
    const std::tuple<QSpinBox*, const char*, int, int> ranges[] = {
        {fx->SpinSeed, "Seed", 0, 2147483647},
        {fx->SpinFrames, "Frames", 1, 10000},
        {fx->SpinDuration, "Frame duration (ms)", 1, 65535}};
    for (const auto& [box, label, low, high] : ranges) {
        EXPECT_EQ(box->minimum(), low);
        EXPECT_EQ(box->maximum(), high);
        QString shown;
        // labelForField() returns null for a form that does not hold the box, so the forms can be
        // searched in turn. If none holds it, the text stays empty and the comparison fails.
        for (const QFormLayout* form : fx->findChildren<QFormLayout*>())
            if (const auto* l = qobject_cast<QLabel*>(form->labelForField(box)))
                shown = l->text();
        EXPECT_EQ(shown, label);
    }
    // Every parameter has its control, of its type, within its range.
    for (const effects::Effect* e : effects::all())
        for (const effects::ParamSpec& p : e->params()) {
            QWidget* c = fx->parameterControl(e->name(), p.key);
            ASSERT_NE(c, nullptr);
            // Integer and choice parameters are also checked for their widget class and limits;
            // for the other types it is enough here that a control exists.
            if (p.type == effects::ParamType::Integer) {
                auto* box = qobject_cast<QSpinBox*>(c);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->maximum(), int(p.maximum));
            }
            if (p.type == effects::ParamType::Choice) {
                EXPECT_EQ(qobject_cast<QComboBox*>(c)->count(), p.choices.size());
            }
        }
    // The controls of effects that are not chosen exist all the while but stay hidden, which is
    // why the rain control can be asked for here.
    choose("text");
    EXPECT_TRUE(control<QLineEdit>("text", "text")->isVisible());
    EXPECT_FALSE(control<QSpinBox>("rain", "density")->isVisible());

    fx->close();
    EXPECT_FALSE(fx->isVisible());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(EffectsWindowTest, PreviewLoopsTheEffectThroughTheEditorWithoutTouchingTheAnimation)
{
    // Lights all 512 LEDs, a pattern that no frame of the plane has, so the editor's pattern and
    // the preview cannot be confused.
    w->ButtonLEDOn->click();
    const Sequence before = sequence();
    const int steps = undoStack().count();
    openEffects();
    choose("plane");
    // The loop below identifies a frame by its pattern, and find() returns the first match. With a
    // repeated pattern a later frame would get an earlier index and look like a new loop.
    control<QCheckBox>("plane", "bounce")->setChecked(false); // eight frames, all different
    fx->SpinFrames->setValue(8);
    // Eight frames of 15 ms make a loop of 120 ms, so two loops fit well into the polling below,
    // which lasts at least 400 times 2 ms.
    fx->SpinDuration->setValue(15);
    // Rendered with the helper's 100 ms although the window uses 15 ms, so the comparison relies
    // on the plane's patterns not depending on the frame duration.
    const auto frames = framesOf("plane", {"bounce=no"}, 8);
    tickPreview();
    ASSERT_TRUE(fx->previewRunning());
    QTRY_VERIFY_WITH_TIMEOUT(w->previewing(), 2000);

    // Every shown pattern is one of the effect's frames; they run in order and start over.
    std::set<int> seen;
    // Starting below every valid index means the first pattern seen, whichever it is, does not
    // count as a loop.
    int last = -1;
    int loops = 0;
    for (int i = 0; i < 400 && loops < 2; ++i) {
        QTest::qWait(2);
        const auto at = std::find(frames.begin(), frames.end(), ViewCube);
        ASSERT_NE(at, frames.end()) << "the 3D view shows something else";
        const int k = int(at - frames.begin());
        if (k != last) {
            // An index that falls, such as from 7 to 0, means the effect has started over. A rise
            // of more than one only means that the polling missed a frame, which is also why six
            // different frames out of eight are enough below.
            if (k < last)
                ++loops;
            last = k;
            seen.insert(k);
        }
    }
    EXPECT_EQ(loops, 2);
    EXPECT_GE(seen.size(), 6u);
    // The grid shows the preview too (a plane across x: one column lit in each layer).
    w->PaintBox1->repaint();
    EXPECT_EQ(w->Label2->text(), "LED's on: 8");
    EXPECT_TRUE(w->previewing());
    // Nothing of the animation, its history or the editor's own pattern changed.
    EXPECT_EQ(sequence(), before);
    EXPECT_EQ(undoStack().count(), steps);
    // 8 x 8 x 8 LEDs: the editor's pattern is still fully lit while the view shows the plane.
    EXPECT_EQ(std::count(EditCube.begin(), EditCube.end(), 1), 512);

    tickPreview(false);
    expectEditorPatternBack();
    w->PaintBox1->repaint();
    // The front layer of the fully lit cube has 8 x 8 LEDs on, against one column of 8 during the
    // preview.
    EXPECT_EQ(w->Label2->text(), "LED's on: 64");
}

TEST_F(EffectsWindowTest, AParameterChangeRestartsThePreviewAtOnce)
{
    openEffects();
    choose("plane");
    // With a frame this long, a new pattern within the one second allowed below can come only from
    // a restart and not from the preview moving on.
    fx->SpinDuration->setValue(5000); // frame 0 would stay on for five seconds
    tickPreview();
    QTRY_COMPARE_WITH_TIMEOUT(ViewCube, framesOf("plane", {}, 1)[0], 2000);
    // The steps build on each other in this order: the seed of 99 set in the third still applies
    // in the fourth, so the expected frame there is rendered with it too.
    const struct
    {
        std::function<void()> change;
        std::function<CubeBuffer()> expected;
    } steps[] = {
        {[&] { control<QComboBox>("plane", "axis")->setCurrentText("y"); },
         [] { return framesOf("plane", {"axis=y"}, 1)[0]; }},
        {[&] { choose("box"); }, [] { return framesOf("box", {}, 1)[0]; }},
        {[&] { fx->SpinSeed->setValue(99); }, [] { return framesOf("box", {}, 1, 99)[0]; }},
        {[&] { control<QComboBox>("box", "style")->setCurrentText("filled"); },
         [] { return framesOf("box", {"style=filled"}, 1, 99)[0]; }},
    };
    for (const auto& s : steps) {
        s.change();
        // Read before events are processed: the restart must not untick the box, even for a moment
        // that the user would see.
        EXPECT_TRUE(fx->CheckBoxPreview->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(ViewCube, s.expected(), 1000);
    }
}

TEST_F(EffectsWindowTest, ClosingAnEditPlaybackSoundModeOrUndoEndsThePreview)
{
    // A random pattern gives the editor something of its own to return to, and the undo at the end
    // of the table something to take back.
    w->ButtonLEDRnd->click();
    openEffects();
    choose("sparkle");
    fx->SpinDuration->setValue(10);
    const struct
    {
        const char* what;
        std::function<void()> act;
    } enders[] = {
        {"closing the window", [&] { fx->close(); }},
        {"unticking", [&] { tickPreview(false); }},
        {"the cube button", [&] { w->ButtonLEDOff->click(); }},
        // The cube is dark already: nothing new for the history, still the user's edit.
        {"the cube button again", [&] { w->ButtonLEDOff->click(); }},
        {"timeline playback", [&] { windows.timeline->ButtonPlay->click(); }},
        {"sound mode", [&] { windows.sounds->CheckBoxCaptureSndToCube->setChecked(true); }},
        {"undo", [&] { w->UndoAction->trigger(); }},
    };
    // The same windows serve all the cases, so each round reopens the effects window if the last
    // one closed it, and ends by stopping playback and sound mode. A preview would be refused
    // while the animation still played.
    for (const auto& e : enders) {
        SCOPED_TRACE(e.what);
        if (!fx->isVisible())
            openEffects();
        tickPreview();
        QTRY_VERIFY_WITH_TIMEOUT(w->previewing(), 2000);
        e.act();
        expectEditorPatternBack();
        // Three frame durations of 10 ms, enough for a timer left running to show itself by
        // changing ViewCube.
        QTest::qWait(30); // no frame of the ended preview comes late
        EXPECT_EQ(ViewCube, EditCube);
        windows.timeline->ButtonStop->click();
        windows.sounds->CheckBoxCaptureSndToCube->setChecked(false);
    }
}

TEST_F(EffectsWindowTest, AGridEditWhilePreviewingEndsThePreviewFirstAndLandsOnTheEditorsPattern)
{
    w->ButtonLEDRnd->click();
    // Copied before the preview starts, so the expected result is built from the editor's pattern
    // and not from a frame of the effect.
    const CubeBuffer mine = EditCube;
    const int steps = undoStack().count();
    openEffects();
    choose("fill");
    fx->SpinDuration->setValue(20);
    tickPreview();
    QTRY_VERIFY_WITH_TIMEOUT(w->previewing(), 2000);
    // Row 2, column 3 of the front layer.
    QTest::mouseRelease(w->PaintBox1, Qt::LeftButton, {}, QPoint(4 + 3 * 24 + 10, 4 + 2 * 24 + 10));
    expectEditorPatternBack();
    CubeBuffer expected = mine;
    // The click flips the LED, and the random pattern may have it on or off, so the expected value
    // is flipped as well and not set to 1.
    expected[std::size_t(CubeIndex(0, 2, 3))] ^= 1;
    EXPECT_EQ(EditCube, expected);
    EXPECT_EQ(undoStack().count(), steps + 1);
    EXPECT_EQ(sequence().selectedFrame().cube, expected);
}

TEST_F(EffectsWindowTest, PreviewIsRefusedWhileTheAnimationPlays)
{
    // Frames of five seconds keep the playback going for the whole test, however slowly the steps
    // run.
    sequence() = Sequence({Frame{{}, 5000}, Frame{{}, 5000}});
    // The sequence was replaced directly, behind the windows' backs, so they have to be told
    // before they use it.
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    openEffects();
    windows.timeline->ButtonPlay->click();
    ASSERT_TRUE(windows.timeline->playing());
    tickPreview();
    // The box was toggled on and must already be off again: the refusal takes the tick back within
    // the same call.
    EXPECT_FALSE(fx->CheckBoxPreview->isChecked());
    EXPECT_FALSE(w->previewing());
    EXPECT_EQ(fx->LabelStatus->text(), "No preview while the animation plays.");
    windows.timeline->ButtonStopClick();
}

TEST_F(EffectsWindowTest, InsertAddsTheFramesAfterTheSelectedOneAsOneUndoStep)
{
    // Each frame has a different single LED lit, so the old frames can be told apart after others
    // have been put between them.
    std::vector<Frame> three(3);
    for (int i = 0; i < 3; ++i)
        three[std::size_t(i)].cube[std::size_t(i)] = 1;
    sequence() = Sequence(three);
    // Selecting the middle frame places the new ones at index 2 and pushes the third frame behind
    // them, which shows that they are neither appended nor put in front.
    sequence().select(1);
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    openEffects();
    choose("rain");
    fx->SpinFrames->setValue(120);
    fx->SpinDuration->setValue(40);
    fx->SpinSeed->setValue(5);
    control<QSpinBox>("rain", "density")->setValue(7);
    // A preview runs meanwhile; the insert ends it and the editor shows the new frames.
    tickPreview();
    const int steps = undoStack().count();
    fx->ButtonInsert->click();
    // The click only starts the insert. The frames are made while the event loop runs, and the
    // undo step appearing is the sign that they are in.
    QTRY_COMPARE_WITH_TIMEOUT(undoStack().count(), steps + 1, 5000);

    const auto frames = framesOf("rain", {"density=7"}, 120, 5, 40);
    ASSERT_EQ(sequence().count(), 123);
    EXPECT_EQ(sequence().frame(0), three[0]);
    EXPECT_EQ(sequence().frame(1), three[1]);
    for (int k = 0; k < 120; ++k) {
        // An ASSERT stops at the first wrong frame instead of reporting up to 120 of them.
        ASSERT_EQ(sequence().frame(2 + k).cube, frames[std::size_t(k)]) << k;
        ASSERT_EQ(sequence().frame(2 + k).durationMs, 40);
    }
    // Three old and 120 new frames make 123, so the old third frame is now the last, at index 122.
    EXPECT_EQ(sequence().frame(122), three[2]);
    EXPECT_EQ(sequence().selected(), 2);
    EXPECT_EQ(undoStack().undoText(), "Insert Rain (120 frames)");
    // The action adds the word "Undo" to the step's text, so this checks the wording a menu shows.
    // It has no parent, hence the smart pointer owns it.
    const std::unique_ptr<QAction> undoItem(undoStack().createUndoAction(nullptr));
    EXPECT_EQ(undoItem->text(), "Undo Insert Rain (120 frames)");
    EXPECT_FALSE(fx->previewRunning());
    EXPECT_EQ(EditCube, frames[0]);
    EXPECT_EQ(ViewCube, frames[0]);

    // One step back takes all of them out.
    w->UndoAction->trigger();
    EXPECT_EQ(sequence(), [&] {
        Sequence s(three);
        s.select(1);
        return s;
    }());
    EXPECT_EQ(EditCube, three[1].cube);
    // The stack's count() includes steps that were undone, so it stands at steps + 1 throughout,
    // and the next insert makes it steps + 2.
    w->RedoAction->trigger();
    EXPECT_EQ(sequence().count(), 123);
    EXPECT_EQ(sequence().selected(), 2);

    // A single frame says so.
    fx->SpinFrames->setValue(1);
    fx->ButtonInsert->click();
    QTRY_COMPARE_WITH_TIMEOUT(undoStack().count(), steps + 2, 5000);
    EXPECT_EQ(undoStack().undoText(), "Insert Rain (1 frame)");
    // The redo left frame 2 selected, so the single new frame goes in at 3 and becomes the
    // selected one.
    EXPECT_EQ(sequence().selected(), 3);
}

TEST_F(EffectsWindowTest, InsertRefusesMoreFramesThanTheAnimationHasRoomFor)
{
    // Leaves room for exactly 50 frames, so 51 is the smallest number that has to be refused and
    // 50 the largest that has to pass.
    sequence() = Sequence(std::vector<Frame>(Sequence::MaxFrames - 50));
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    const int steps = undoStack().count();
    openEffects();
    fx->SpinFrames->setValue(51);
    fx->ButtonInsert->click();
    // Read without waiting: the refusal comes within the click, before any frame is made. The
    // ASSERT guards the index used below.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "The animation has room for 50 frames more; it holds at most 100000 frames.");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(fx->inserting());
    EXPECT_EQ(sequence().count(), Sequence::MaxFrames - 50);
    // Exactly the room left is taken.
    fx->SpinFrames->setValue(50);
    fx->ButtonInsert->click();
    QTRY_COMPARE_WITH_TIMEOUT(undoStack().count(), steps + 1, 5000);
    EXPECT_EQ(sequence().count(), Sequence::MaxFrames);
}

TEST_F(EffectsWindowTest, AFormulaThatErrsShowsItsLineAndTurnsPreviewAndInsertOff)
{
    openEffects();
    choose("formula");
    auto* edit = control<QPlainTextEdit>("formula", "expression");
    // The stray operator is on the second line of the user's text, and the message has to count
    // lines as the user sees them. The text is checked as it changes, so the message is there
    // without a wait.
    edit->setPlainText("var a = 1;\nreturn a +* 2;");
    EXPECT_TRUE(fx->LabelMessage->isVisible());
    EXPECT_TRUE(fx->LabelMessage->text().startsWith("line 2: SyntaxError: "))
        << fx->LabelMessage->text().toStdString();
    EXPECT_FALSE(fx->CheckBoxPreview->isEnabled());
    EXPECT_FALSE(fx->ButtonInsert->isEnabled());

    // Fails only at frame 3: the preview starts, then ends with the message.
    edit->setPlainText("return frame < 3 ? y == 0 : nothere;");
    EXPECT_FALSE(fx->LabelMessage->isVisible());
    EXPECT_TRUE(fx->CheckBoxPreview->isEnabled());
    fx->SpinDuration->setValue(10);
    tickPreview();
    QTRY_VERIFY_WITH_TIMEOUT(!fx->previewRunning(), 3000);
    EXPECT_EQ(fx->LabelMessage->text(), "frame 3, line 1: ReferenceError: nothere is not defined");
    expectEditorPatternBack();
    // A failure at run time locks both controls just as a syntax error does, until the text
    // changes.
    EXPECT_FALSE(fx->CheckBoxPreview->isEnabled());
    EXPECT_FALSE(fx->ButtonInsert->isEnabled());

    // The same for Insert, and nothing is inserted.
    edit->setPlainText("while (frame == 1) {}\nreturn false;");
    const int steps = undoStack().count();
    fx->ButtonInsert->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fx->inserting(), 5000);
    EXPECT_EQ(fx->LabelMessage->text(),
              "frame 1: the formula ran longer than 200 ms and was stopped");
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_FALSE(fx->ButtonInsert->isEnabled());

    edit->setPlainText("y == 0");
    EXPECT_FALSE(fx->LabelMessage->isVisible());
    EXPECT_TRUE(fx->ButtonInsert->isEnabled());
}

TEST_F(EffectsWindowTest, ItsChoicesAreKeptForTheNextStartWithoutPreviewing)
{
    openEffects();
    choose("text");
    control<QLineEdit>("text", "text")->setText(QString::fromUtf8("Grüße"));
    control<QComboBox>("text", "path")->setCurrentText("around");
    control<QSpinBox>("text", "depth")->setValue(3);
    control<QDoubleSpinBox>("text", "speed")->setValue(12.5);
    // This belongs to an effect that is not the chosen one: the parameters of other effects are
    // kept too.
    control<QCheckBox>("plane", "bounce")->toggle();
    control<QPlainTextEdit>("formula", "expression")->setPlainText("x ==\n"); // errs, kept
    fx->SpinSeed->setValue(42);
    fx->SpinFrames->setValue(77);
    fx->SpinDuration->setValue(55);
    // Ticked on purpose, to show below that this one choice is not carried over.
    tickPreview();

    // The old windows must be gone before the new ones are built, as in a real restart, so that
    // their choices are stored by the time start() reads them.
    windows = AppWindows();
    // The preview may have left a frame here, which would be mistaken for one shown by the new
    // windows.
    ViewCube.fill(0);
    start();
    fx = windows.effects.get();
    EXPECT_EQ(fx->chosenEffect().name(), "text");
    EXPECT_EQ(fx->ListEffects->currentRow(), 10);
    EXPECT_EQ(control<QLineEdit>("text", "text")->text(), QString::fromUtf8("Grüße"));
    EXPECT_EQ(control<QComboBox>("text", "path")->currentText(), "around");
    EXPECT_EQ(control<QSpinBox>("text", "depth")->value(), 3);
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>("text", "speed")->value(), 12.5);
    EXPECT_FALSE(control<QCheckBox>("plane", "bounce")->isChecked());
    EXPECT_EQ(control<QPlainTextEdit>("formula", "expression")->toPlainText(), "x ==\n");
    EXPECT_EQ(fx->SpinSeed->value(), 42);
    EXPECT_EQ(fx->SpinFrames->value(), 77);
    EXPECT_EQ(fx->SpinDuration->value(), 55);
    // Restoring is not the user's doing: no preview, nothing on the cube.
    EXPECT_FALSE(fx->CheckBoxPreview->isChecked());
    EXPECT_FALSE(w->previewing());
    // Gives a preview started by mistake time to put a frame on the cube.
    QTest::qWait(50);
    EXPECT_EQ(ViewCube, CubeBuffer{});
}

TEST_F(EffectsWindowTest, TheListShowsBothNamesOfEveryEffectInTheConvertersOrder)
{
    // A sample of effects whose window name differs from the converter's by more than a capital
    // letter.
    const std::pair<const char*, const char*> names[] = {
        {"plane", "Plane sweep (plane)"},  {"voxels", "Send voxels (voxels)"},
        {"wave", "Sine wave (wave)"},      {"ball", "Bouncing ball (ball)"},
        {"turn", "Rotating plane (turn)"},
    };
    for (const auto& [name, shown] : names) {
        int row = 0;
        while (effects::all()[std::size_t(row)]->name() != QLatin1String(name))
            ++row;
        EXPECT_EQ(fx->ListEffects->item(row)->text(), shown);
    }
}

TEST_F(EffectsWindowTest, TypingAFormulaThroughAnInvalidStateKeepsPreviewTickedAndResumes)
{
    openEffects();
    choose("formula");
    fx->SpinDuration->setValue(5000); // frame 0 stays on
    auto* edit = control<QPlainTextEdit>("formula", "expression");
    edit->setPlainText("x == 2");
    tickPreview();
    QTRY_COMPARE_WITH_TIMEOUT(ViewCube, framesOf("formula", {"expression=x == 2"}, 1)[0], 3000);
    // Half-way through typing " || x == 3": the text does not compile for a moment.
    for (const char* typed : {"x == 2 ||", "x == 2 || x ==", "x == 2 || x == 3"}) {
        SCOPED_TRACE(typed);
        edit->setPlainText(typed);
        EXPECT_TRUE(fx->CheckBoxPreview->isChecked());
        EXPECT_TRUE(fx->CheckBoxPreview->isEnabled()) << "the user can still untick it";
    }
    EXPECT_FALSE(fx->LabelMessage->isVisible());
    // The new pattern has to appear without a second tick: the kept tick alone resumes the
    // preview.
    QTRY_COMPARE_WITH_TIMEOUT(ViewCube, framesOf("formula", {"expression=x == 2 || x == 3"}, 1)[0],
                              3000);

    // While it does not compile, the error shows and the editor has its own pattern back.
    edit->setPlainText("x == 2 || ");
    EXPECT_TRUE(fx->CheckBoxPreview->isChecked());
    EXPECT_TRUE(fx->LabelMessage->isVisible());
    EXPECT_TRUE(fx->LabelMessage->text().contains("SyntaxError"))
        << fx->LabelMessage->text().toStdString();
    EXPECT_FALSE(fx->previewRunning());
    EXPECT_FALSE(w->previewing());
    EXPECT_EQ(ViewCube, EditCube);
    // Unticked meanwhile, it stays off when the text compiles.
    tickPreview(false);
    // A text that compiles resumes the preview only if the box is still ticked, so this one must
    // not.
    edit->setPlainText("x == 5");
    EXPECT_FALSE(fx->CheckBoxPreview->isChecked());
    EXPECT_FALSE(fx->previewRunning());
}

// Stands in for the progress box: records what the window reports and cancels on request.
class RecordingProgress final : public InsertProgress
{
public:
    // Kept apart from the progress object because the window takes ownership of that object. The
    // test keeps the log, reads it and sets cancel in it.
    struct Log
    {
        QString text;
        // Stays -1 until begin() is called, so a missing call cannot pass for a total of 0.
        int total = -1;
        std::vector<int> done;
        int begun = 0;
        int ended = 0;
        bool cancel = false;
    };
    explicit RecordingProgress(Log& log) : m_log(log) {}
    void begin(const QString& text, int total) override
    {
        ++m_log.begun;
        m_log.text = text;
        m_log.total = total;
    }
    void advance(int done) override { m_log.done.push_back(done); }
    // The window asks for this; nothing is sent to it. Setting the flag therefore takes effect the
    // next time it asks, and the test has to wait for the insert to end.
    bool cancelled() const override { return m_log.cancel; }
    void end() override { ++m_log.ended; }

private:
    Log& m_log;
};

TEST_F(EffectsWindowTest, ALongInsertReportsItsProgressAndCancelInsertsNothing)
{
    RecordingProgress::Log log;
    fx->setInsertProgress(std::make_unique<RecordingProgress>(log));
    openEffects();
    choose("formula");
    // Slow enough that the insert is still making frames when Cancel comes.
    control<QPlainTextEdit>("formula", "expression")
        ->setPlainText("for (var i = 0; i < 300; ++i) ;\nreturn y == frame % 8;");
    fx->SpinFrames->setValue(3000);
    const int steps = undoStack().count();
    const Sequence before = sequence();
    fx->ButtonInsert->click();
    EXPECT_TRUE(fx->inserting());
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.total, 3000);
    EXPECT_EQ(log.text, "Making 3000 frames of Formula ...");
    // Waits until at least one frame is reported, so the cancel hits an insert that already has
    // frames to throw away.
    QTRY_VERIFY_WITH_TIMEOUT(!log.done.empty() && log.done.back() > 0, 10000);
    log.cancel = true;
    QTRY_VERIFY_WITH_TIMEOUT(!fx->inserting(), 5000);
    EXPECT_EQ(log.ended, 1);
    EXPECT_EQ(undoStack().count(), steps);
    EXPECT_EQ(sequence(), before);
    EXPECT_EQ(fx->LabelStatus->text(), "Insert cancelled; the animation is unchanged.");
    EXPECT_TRUE(fx->ButtonInsert->isEnabled());

    // Run to its end, the progress climbs to the total and the frames go in.
    log = {};
    fx->SpinFrames->setValue(300);
    fx->ButtonInsert->click();
    QTRY_COMPARE_WITH_TIMEOUT(undoStack().count(), steps + 1, 20000);
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.ended, 1);
    ASSERT_FALSE(log.done.empty());
    // Equal neighbours pass as well: the same number may be reported twice, but it must not fall.
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
    EXPECT_EQ(log.done.back(), 300);
    EXPECT_EQ(sequence().count(), before.count() + 300);
}

TEST_F(EffectsWindowTest, InsertInBeatsEndsTheFramesOnTheSongsBeats)
{
    openEffects();
    // Without a song with beats the length stays in frames.
    EXPECT_FALSE(fx->CheckBoxBeats->isEnabled());
    EXPECT_FALSE(fx->SpinBeats->isEnabled());

    // Beats every 500 ms from 370 ms, as the animation window knows them.
    std::vector<double> beats;
    // Twenty beats, from 370 ms to 370 + 19 x 500 = 9870 ms.
    for (int k = 0; k < 20; ++k)
        beats.push_back(370 + 500.0 * k);
    // The window calls this function for the beats, which are captured by reference, so the vector
    // has to stay alive while it can be called.
    fx->songBeats = [&] { return beats; };
    sequence() = Sequence({Frame{CubeBuffer{}, 100}});
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    choose("rain");
    fx->SpinDuration->setValue(200);
    fx->CheckBoxBeats->toggle();
    ASSERT_TRUE(fx->CheckBoxBeats->isEnabled());
    EXPECT_TRUE(fx->SpinBeats->isEnabled());
    // The length is given either in beats or in frames, so one box is locked while the other
    // counts.
    EXPECT_FALSE(fx->SpinFrames->isEnabled());
    fx->SpinBeats->setValue(8);
    const int steps = undoStack().count();
    fx->ButtonInsert->click();
    QTRY_COMPARE_WITH_TIMEOUT(undoStack().count(), steps + 1, 5000);
    EXPECT_EQ(undoStack().undoText(), "Insert Rain (8 beats)");

    // After the first frame (0-100 ms): 270 ms to the first beat, then 7 beats of 500 ms, in
    // frames of at most 200 ms, a frame starting on every beat and the last ending on one.
    ASSERT_EQ(sequence().count(), 1 + 2 + 7 * 3);
    // Running sums of the durations: entry i is the time at which frame i starts, and the last
    // entry is the end of the animation.
    std::vector<std::int64_t> edges{0};
    for (const Frame& f : sequence().frames())
        edges.push_back(edges.back() + f.durationMs);
    // The eighth beat, at 370 + 7 x 500 ms.
    EXPECT_EQ(edges.back(), 3870);
    for (int k = 0; k < 8; ++k)
        EXPECT_NE(std::find(edges.begin(), edges.end(), 370 + 500 * k), edges.end()) << k;
    for (int i = 1; i < sequence().count(); ++i)
        EXPECT_LE(sequence().frame(i).durationMs, 200) << i;

    // More beats than the song has left: said, and nothing inserted.
    fx->SpinBeats->setValue(30);
    fx->ButtonInsert->click();
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.messages.back().text.contains("fewer than 30 beats"))
        << dialogs.messages.back().text.toStdString();
    EXPECT_EQ(undoStack().count(), steps + 1);
}

} // namespace
