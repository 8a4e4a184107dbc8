// The animation as a document: its name and modified state in the title, the question
// before anything unsaved is lost, Save without a dialog, the recent list, the copy kept
// against a crash and what a start makes of copies left behind, and the onion skin.
#include "TimelineFixture.h"

#include "FseqFormat.h"
#include "LayerGrid.h"
#include "LedseqFormat.h"
#include "OnionSkin.h"
#include "RecoveryStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>

namespace {

// Compared as a whole string, so rewording the question in the window fails the tests that expect
// to be asked.
const QString SaveQuestion = QStringLiteral("Save changes to the animation?");

// The tests work by answering first and looking after: dialogs.choices and dialogs.chosenFiles are
// filled before an action, and questions, fileRequests and messages are read once it returns. Each
// test has a temporary folder of its own for the saved files and the recovery copies.
class TimelineDocumentTest : public TimelineFixture
{
protected:
    QTemporaryDir dir;

    // The settings group goes first, so a last folder stored by an earlier test is gone when the
    // base SetUp runs.
    void SetUp() override
    {
        QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor")).remove("Animation");
        TimelineFixture::SetUp();
    }
    // Drops the old windows before the base SetUp runs again. It calls the base version on
    // purpose: this class's own SetUp would empty the Animation settings as well.
    void restart()
    {
        windows = AppWindows();
        TimelineFixture::SetUp();
    }
    QString recoveryFolder() const { return dir.filePath(QStringLiteral("recovery")); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // A missing file reads as empty bytes, the same as an empty one. That lets QTRY_COMPARE poll
    // for a file that is not written yet.
    static QByteArray readFile(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The ASSERT needs a void function and leaves only this helper, so a test goes on after a
    // failed open. The file is closed on return, and its folders are made if they are missing.
    static void writeFile(const QString& p, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Reads the title of the native window, where Qt has already turned the modified flag into the
    // star. windowHandle() is null until there is such a window, so the timeline must have been
    // opened.
    QString shownTitle() const { return t->windowHandle()->title(); }
    void edit() { w->ButtonLEDRnd->click(); }
    int questionsAsked() const { return static_cast<int>(dialogs.questions.size()); }
    // The order of the buttons gives the numbers used in dialogs.choices for this question: 0 is
    // Save, 1 Discard, 2 Cancel.
    bool lastQuestionWasSave() const
    {
        return !dialogs.questions.empty() && dialogs.questions.back().text == SaveQuestion &&
               dialogs.choiceButtons.back() == QStringList({"Save", "Discard", "Cancel"});
    }
    QString ownRecoveryFile() const { return windows.recovery->ownFile(); }
};

TEST_F(TimelineDocumentTest, TitleShowsTheNameAndAStarWhileModified)
{
    openTimeline();
    writeFile(path("other.fseq"), FseqFormat::toBytes(sequenceOf(2, 100), 1));
    // The steps run in order on one document, each from the state the last one left, so none can
    // be moved or dropped alone. Modified means away from the last saved point, not away from the
    // start: after "saved" an undo goes back past that point, and the star returns.
    const struct
    {
        const char* step;
        std::function<void()> act;
        const char* title;
        bool modified;
    } steps[] = {
        {"start", [] {}, "Animation - untitled", false},
        {"an edit in the main window", [&] { edit(); }, "*Animation - untitled", true},
        {"undone: back at the start", [&] { t->UndoAction->trigger(); }, "Animation - untitled",
         false},
        {"redone", [&] { t->RedoAction->trigger(); }, "*Animation - untitled", true},
        {"saved as",
         [&] {
             dialogs.chosenFiles = {path("show.ledseq")};
             t->SaveAsAction->trigger();
         },
         "Animation - show.ledseq", false},
        {"a frame added", [&] { t->ButtonNewFrame->click(); }, "*Animation - show.ledseq", true},
        {"saved", [&] { t->SaveAction->trigger(); }, "Animation - show.ledseq", false},
        {"undone past the save", [&] { t->UndoAction->trigger(); }, "*Animation - show.ledseq",
         true},
        {"another format opened (Discard first)",
         [&] {
             // The undo before this left the animation modified, so the question comes first and
             // takes choice 1, Discard; only then does the file dialog take other.fseq.
             dialogs.choices = {1};
             dialogs.chosenFiles = {path("other.fseq")};
             t->OpenAction->trigger();
         },
         "Animation - untitled", false},
        {"edited", [&] { edit(); }, "*Animation - untitled", true},
        {"new (Discard first)",
         [&] {
             dialogs.choices = {1};
             t->NewAction->trigger();
         },
         "Animation - untitled", false},
    };
    // The title, Qt's flag and the document's own modified() must agree after each step.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(shownTitle(), QString::fromUtf8(s.title));
        EXPECT_EQ(t->isWindowModified(), s.modified);
        EXPECT_EQ(t->modified(), s.modified);
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(sequence(), Sequence()) << "New starts with one dark frame";
}

// Runs each of the six cases on each of the three routes, 18 runs, each with fresh windows.
TEST_F(TimelineDocumentTest, QuittingAModifiedAnimationAsksOnEveryRoute)
{
    const struct
    {
        const char* route;
        std::function<void(TfrmLEDProject*)> quit;
    } routes[] = {
        {"closing the main window", [](TfrmLEDProject* m) { m->close(); }},
        {"Datei > Schließen", [](TfrmLEDProject* m) { m->Schlieen1->trigger(); }},
        {"the window manager", [](TfrmLEDProject* m) { m->windowHandle()->close(); }},
    };
    // How the document stands when the quit begins. TitledFolderGone has a file name whose folder
    // was deleted afterwards, which makes the save fail.
    enum class Doc
    {
        Clean,
        Untitled,
        Titled,
        TitledFolderGone
    };
    // The choices are indexes into Save, Discard, Cancel. quits tells whether the main window may
    // disappear, errorShown whether a message is expected.
    const struct
    {
        const char* answer;
        Doc doc;
        std::deque<int> choices;
        bool asked, quits, errorShown;
    } cases[] = {
        {"nothing to save", Doc::Clean, {}, false, true, false},
        {"Save writes the file", Doc::Titled, {0}, true, true, false},
        {"Save that fails", Doc::TitledFolderGone, {0}, true, false, true},
        {"Save whose dialog is cancelled", Doc::Untitled, {0}, true, false, false},
        {"Discard", Doc::Titled, {1}, true, true, false},
        {"Cancel", Doc::Titled, {2}, true, false, false},
    };
    int run = 0;
    for (const auto& r : routes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(r.route) + ": " + c.answer);
            restart();
            openTimeline();
            // A minute between autosaves is longer than a run should take, so the copy checked
            // below comes from the explicit autosave() and not from the timer.
            keepRecovery(windows, recoveryFolder(), 60000);
            // The counter gives each run its own folder, sub1 to sub18, so a file from an earlier
            // run cannot pass for this one's.
            const QString file = path(QStringLiteral("sub%1/quit.ledseq").arg(++run));
            if (c.doc != Doc::Untitled && c.doc != Doc::Clean) {
                QDir().mkpath(QFileInfo(file).absolutePath());
                dialogs.chosenFiles = {file};
                ASSERT_TRUE(t->saveAs());
            }
            if (c.doc != Doc::Clean) {
                edit();
                t->autosave();
                ASSERT_TRUE(QFileInfo::exists(ownRecoveryFile()));
            }
            // Removed only after saveAs() has given the document its name, so that Save knows
            // where to write and fails there.
            if (c.doc == Doc::TitledFolderGone) {
                ASSERT_TRUE(QDir(QFileInfo(file).absolutePath()).removeRecursively());
            }
            const Sequence before = sequence();
            // Cleared after the set-up, so that the counts below cover the quit alone. The
            // Untitled case gets no chosen file, which stands for a cancelled file dialog.
            dialogs.clear();
            dialogs.choices = c.choices;
            r.quit(w);
            EXPECT_EQ(questionsAsked(), c.asked ? 1 : 0);
            if (c.asked) {
                EXPECT_TRUE(lastQuestionWasSave());
            }
            EXPECT_EQ(w->isVisible(), !c.quits);
            EXPECT_EQ(dialogs.messages.size(), c.errorShown ? 1u : 0u);
            EXPECT_EQ(sequence(), before) << "nothing changed on the way";
            // The std::string makes this compare the text and not two pointers. The words must
            // match the table's row, or the check is silently skipped.
            if (c.answer == std::string("Save writes the file")) {
                EXPECT_EQ(readFile(file), LedseqFormat::toBytes(before));
                EXPECT_FALSE(t->modified());
            }
            // Whatever was not saved or thrown away on purpose stays kept for recovery.
            const bool keptForRecovery = c.doc != Doc::Clean && !c.quits;
            // With Cancel, a failed save or a cancelled dialog the window stays and so does the
            // copy. After Save or Discard it must be gone, and the Clean case never had one.
            EXPECT_EQ(QFileInfo::exists(ownRecoveryFile()), keptForRecovery);
        }
    }
}

// The digits are typed without Enter, so the value is still only in the spin box when the window
// closes. It has to be taken into the frame before the check for changes, otherwise no question
// would come; Cancel then leaves the 250 in place.
TEST_F(TimelineDocumentTest, ADurationTypedButNotEnteredIsAChangeToAskAbout)
{
    openTimeline();
    t->SpinDuration->setFocus();
    t->SpinDuration->selectAll();
    QTest::keyClicks(t->SpinDuration, "250");
    dialogs.choices = {2};
    w->close();
    EXPECT_TRUE(lastQuestionWasSave());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(sequence().frame(0).durationMs, 250);
    EXPECT_TRUE(t->modified());
}

// The second argument of sessionMayEnd says whether a question is allowed, the result whether the
// logout may go on.
TEST_F(TimelineDocumentTest, ASessionLogoutAsksWhenItMayAndOtherwiseKeepsTheWork)
{
    openTimeline();
    keepRecovery(windows, recoveryFolder(), 60000);
    EXPECT_TRUE(sessionMayEnd(*t, true)) << "nothing modified";
    EXPECT_EQ(questionsAsked(), 0);

    edit();
    dialogs.choices = {2};
    EXPECT_FALSE(sessionMayEnd(*t, true)) << "Cancel stops the logout";
    EXPECT_TRUE(lastQuestionWasSave());

    // No time to ask: the work is written for recovery and the session goes on ending.
    ASSERT_FALSE(QFileInfo::exists(ownRecoveryFile()));
    EXPECT_TRUE(sessionMayEnd(*t, false));
    // Still the one question from the cancelled logout: the call that may not ask has added none.
    EXPECT_EQ(questionsAsked(), 1);
    EXPECT_EQ(readFile(ownRecoveryFile()), LedseqFormat::toBytes(sequence()));

    dialogs.choices = {1};
    EXPECT_TRUE(sessionMayEnd(*t, true)) << "Discard lets it end";
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile()));
}

TEST_F(TimelineDocumentTest, OpenAndOpenRecentAskFirstAndChangeNothingOnCancel)
{
    openTimeline();
    const Sequence three = sequenceOf(3, 70);
    writeFile(path("three.ledseq"), LedseqFormat::toBytes(three));
    keepRecovery(windows, recoveryFolder(), 60000);
    edit();
    const Sequence edited = sequence();

    // The null pointer stands for the button, which has no action in this loop. The cast gives
    // both list entries one type, without which the list's type could not be deduced.
    for (QAction* open : {static_cast<QAction*>(nullptr), t->OpenAction}) {
        SCOPED_TRACE(open ? "menu item" : "button");
        dialogs.clear();
        dialogs.choices = {2};
        dialogs.chosenFiles = {path("three.ledseq")};
        open ? open->trigger() : t->ButtonOpen->click();
        EXPECT_TRUE(lastQuestionWasSave());
        EXPECT_TRUE(dialogs.fileRequests.empty()) << "Cancel: no file dialog";
        EXPECT_EQ(sequence(), edited);
        EXPECT_TRUE(t->modified());
        // Opening is a risky step: the work was written for recovery before the question.
        EXPECT_EQ(readFile(ownRecoveryFile()), LedseqFormat::toBytes(edited));
    }

    dialogs.clear();
    dialogs.choices = {1};
    dialogs.chosenFiles = {path("three.ledseq")};
    // Stored by hand so that the folder the dialog starts in is known. The closing slash expected
    // below means the folder itself, with no file name filled in.
    QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor"))
        .setValue("Animation/LastFolder", dir.path());
    t->ButtonOpen->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, dir.path() + "/") << "the last folder, open";
    EXPECT_EQ(sequence().frames(), three.frames());
    EXPECT_FALSE(t->modified());
    EXPECT_EQ(shownTitle(), "Animation - three.ledseq");
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile()));
    EXPECT_EQ(undoStack().count(), 0) << "an opened file starts a history of its own";
}

// The size of dialogs.fileRequests is the measure here: it goes to 1 with the first save, stays
// there for both saves by name, and reaches 2 with Save as.
TEST_F(TimelineDocumentTest, SaveWritesWithoutADialogOnceTheAnimationHasAName)
{
    openTimeline();
    EXPECT_EQ(t->SaveAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(t->SaveAsAction->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor"))
        .setValue("Animation/LastFolder", dir.path());

    // Untitled: Save asks, starting in the last folder used with a name suggested.
    edit();
    dialogs.chosenFiles = {path("first.ledseq")};
    t->SaveAction->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].kind, FileDialog::Kind::Save);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, path("animation.ledseq"));
    EXPECT_EQ(readFile(path("first.ledseq")), LedseqFormat::toBytes(sequence()));

    // Named: the menu item and the window's "Save ..." button write without a dialog.
    for (const auto& save : std::vector<std::function<void()>>{[&] { t->SaveAction->trigger(); },
                                                               [&] { t->ButtonSave->click(); }}) {
        // A new frame before each save makes the bytes differ from those already in the file, so a
        // save that wrote nothing would be noticed.
        t->ButtonNewFrame->click();
        ASSERT_TRUE(t->modified());
        save();
        EXPECT_EQ(dialogs.fileRequests.size(), 1u);
        EXPECT_EQ(readFile(path("first.ledseq")), LedseqFormat::toBytes(sequence()));
        EXPECT_FALSE(t->modified());
    }

    // Save as asks, in the current file's folder with its name; the new name sticks.
    QDir().mkpath(path("elsewhere"));
    // The last folder now differs from the current file's folder. Only so can the test tell that
    // Save as starts beside first.ledseq and not in the folder last used.
    QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor"))
        .setValue("Animation/LastFolder", path("elsewhere"));
    dialogs.chosenFiles = {path("second.ledseq")};
    t->SaveAsAction->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[1].fileName, path("first.ledseq"));
    EXPECT_EQ(shownTitle(), "Animation - second.ledseq");
    EXPECT_EQ(t->fileName(), path("second.ledseq"));

    // Save as cancelled: nothing written, still modified, the name kept.
    edit();
    // No new file has been chosen for this dialog, so it comes back cancelled.
    t->SaveAsAction->trigger();
    EXPECT_TRUE(t->modified());
    EXPECT_EQ(t->fileName(), path("second.ledseq"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(TimelineDocumentTest, OpenRecentKeepsTheLastEightAndDropsAFileThatIsGone)
{
    openTimeline();
    QStringList files;
    // File i holds i frames, so the content tells later which file was opened. The list counts
    // from 0: files[8] is a9.ledseq and files[0] is a1.ledseq.
    for (int i = 1; i <= 9; ++i) {
        files << path(QStringLiteral("a%1.ledseq").arg(i));
        writeFile(files.back(), LedseqFormat::toBytes(sequenceOf(i, 50)));
        dialogs.chosenFiles = {files.back()};
        t->OpenAction->trigger();
    }
    QStringList newestFirst;
    // Stops at index 1: with nine files opened and eight kept, files[0] has dropped off the end.
    for (int i = 8; i >= 1; --i)
        newestFirst << files[i];
    EXPECT_EQ(t->recentFiles(), newestFirst);
    const QList<QAction*> items = t->MenuRecent->actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_TRUE(items[0]->text().endsWith(files[8]));
    EXPECT_TRUE(items[7]->text().endsWith(files[1]));

    // A file that is gone: a message, off the list, and nothing else changes, no question.
    edit();
    const Sequence edited = sequence();
    ASSERT_TRUE(QFile::remove(files[7]));
    dialogs.clear();
    // items[1] is the second newest, files[7], which was just deleted.
    items[1]->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(files[7]));
    EXPECT_EQ(questionsAsked(), 0);
    EXPECT_EQ(sequence(), edited);
    EXPECT_TRUE(t->modified());
    newestFirst.removeAll(files[7]);
    EXPECT_EQ(t->recentFiles(), newestFirst);
    EXPECT_EQ(t->MenuRecent->actions().size(), 7);

    // One that is there opens, after the question, and moves to the top.
    dialogs.clear();
    dialogs.choices = {1};
    // The menu is read afresh, as it has changed. Without a8 it runs a9, a7, a6, a5, so entry 3 is
    // files[4] with its five frames.
    t->MenuRecent->actions()[3]->trigger();
    EXPECT_TRUE(lastQuestionWasSave());
    EXPECT_EQ(sequence().frames(), sequenceOf(5, 50).frames());
    EXPECT_EQ(t->recentFiles().front(), files[4]);
    EXPECT_EQ(t->fileName(), files[4]);
}

TEST_F(TimelineDocumentTest, AutosaveWritesWhileModifiedAndSaveOrDiscardRemovesTheCopy)
{
    // Cleared first, since the environment the tests run in may set it.
    qunsetenv("VELLMOOR_AUTOSAVE_MS");
    EXPECT_EQ(autosaveIntervalMs(), 60000);
    qputenv("VELLMOOR_AUTOSAVE_MS", "40");
    EXPECT_EQ(autosaveIntervalMs(), 40);
    openTimeline();
    keepRecovery(windows, recoveryFolder(), autosaveIntervalMs());
    qunsetenv("VELLMOOR_AUTOSAVE_MS");

    // More than three intervals of 40 ms, enough for a timer that ignored the modified state to
    // show itself.
    QTest::qWait(150);
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile())) << "nothing to keep while unmodified";
    edit();
    QTRY_COMPARE(readFile(ownRecoveryFile()), LedseqFormat::toBytes(sequence()));
    t->ButtonNewFrame->click();
    QTRY_COMPARE(readFile(ownRecoveryFile()), LedseqFormat::toBytes(sequence()));
    EXPECT_EQ(QFileInfo(ownRecoveryFile()).fileName(),
              QStringLiteral("animation-%1.ledseq").arg(QCoreApplication::applicationPid()));

    // Playing writes nothing, so the copy waits: a durable write would hold up the frames.
    // It is brought up to date before the first frame and again when playback ends.
    t->SpinDuration->setValue(5000);
    t->SpinDurationEditingFinished();
    // Both are handed to the recovery writer's thread, so the window does not wait for them.
    t->ButtonPlay->click();
    ASSERT_TRUE(t->playing());
    QTRY_COMPARE(readFile(ownRecoveryFile()), LedseqFormat::toBytes(sequence()));
    // Deleted by hand: if the file is back after the wait, something wrote it during playback.
    QFile::remove(ownRecoveryFile());
    QTest::qWait(150);
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile())) << "written while frames played";
    t->ButtonStop->click();
    QTRY_COMPARE(readFile(ownRecoveryFile()), LedseqFormat::toBytes(sequence()));

    dialogs.chosenFiles = {path("kept.ledseq")};
    t->SaveAction->trigger();
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile()));
    // Waits again in case a timer still running would bring the copy back after the save.
    QTest::qWait(150);
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile()));

    edit();
    QTRY_VERIFY(QFileInfo::exists(ownRecoveryFile()));
    dialogs.choices = {1};
    EXPECT_TRUE(t->maybeKeepChanges());
    EXPECT_FALSE(QFileInfo::exists(ownRecoveryFile()));
}

TEST_F(TimelineDocumentTest, AStartOffersWorkLeftBehindAndSetsDamagedFilesAside)
{
    openTimeline();
    // The start-up state is made one known frame, so that it surely differs from the four frames
    // left behind.
    EditCube = patternFor(9);
    w->showPattern(patternFor(9));
    setSequence(Sequence({{patternFor(9), 100}}));
    const Sequence startUp = sequence();
    const Sequence left = sequenceOf(4, 120);

    // Left by a killed program (no one holds its lock), by a running one, and a damaged one.
    writeFile(QDir(recoveryFolder()).filePath(RecoveryStore::fileNameFor(900001)),
              LedseqFormat::toBytes(left));
    // Has to live until the end of the test: while it does, it counts as a running program, and
    // its copy must be neither offered nor moved.
    RecoveryStore running(recoveryFolder(), 900002);
    running.save(sequenceOf(2, 30));
    // Seven bytes are missing at the end, so the file no longer reads as a whole animation.
    const QByteArray whole = LedseqFormat::toBytes(sequenceOf(3, 30));
    writeFile(QDir(recoveryFolder()).filePath(RecoveryStore::fileNameFor(900003)),
              whole.left(whole.size() - 7));
    // Read before the recovery, because the question names this time and the file is gone once its
    // work is taken over.
    const QDateTime written =
        QFileInfo(QDir(recoveryFolder()).filePath(RecoveryStore::fileNameFor(900001)))
            .lastModified();

    keepRecovery(windows, recoveryFolder(), 60000);
    dialogs.choices = {0};
    t->offerRecovery();

    ASSERT_EQ(questionsAsked(), 1) << "only the killed program's work is offered";
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Restore the unsaved animation from %1?")
                                             .arg(written.toString(QStringLiteral("HH:mm"))));
    EXPECT_EQ(dialogs.choiceButtons[0], QStringList({"Restore", "Discard"}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("could not be restored")));

    EXPECT_EQ(sequence().frames(), left.frames());
    // Restored work is in no file the user has named, so it counts as modified and untitled.
    EXPECT_TRUE(t->modified());
    EXPECT_EQ(shownTitle(), "*Animation - untitled");
    EXPECT_EQ(EditCube, left.frame(0).cube);
    // Taken over: the old copy is gone, this program's own holds the work.
    EXPECT_FALSE(
        QFileInfo::exists(QDir(recoveryFolder()).filePath(RecoveryStore::fileNameFor(900001))));
    EXPECT_EQ(readFile(ownRecoveryFile()), LedseqFormat::toBytes(left));
    // The running program's copy is untouched; the damaged one is kept under a new name.
    EXPECT_TRUE(running.hasOwnFile());
    const QStringList aside =
        QDir(recoveryFolder()).entryList({RecoveryStore::fileNameFor(900003) + ".damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QDir(recoveryFolder()).filePath(aside[0])), whole.left(whole.size() - 7));

    // A history of its own: nothing undoes it into the start-up pattern.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_NE(sequence(), startUp);

    // A second start offers nothing more.
    dialogs.clear();
    t->offerRecovery();
    EXPECT_EQ(questionsAsked(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(TimelineDocumentTest, DiscardingWorkLeftBehindRemovesItAndChangesNothing)
{
    writeFile(QDir(recoveryFolder()).filePath(RecoveryStore::fileNameFor(900011)),
              LedseqFormat::toBytes(sequenceOf(2, 80)));
    keepRecovery(windows, recoveryFolder(), 60000);
    const Sequence before = sequence();
    dialogs.choices = {1};
    t->offerRecovery();
    EXPECT_EQ(questionsAsked(), 1);
    EXPECT_EQ(sequence(), before);
    EXPECT_FALSE(t->modified());
    EXPECT_EQ(undoStack().count(), 0);
    // The second star in the pattern would also find a file set aside as damaged.
    EXPECT_TRUE(QDir(recoveryFolder()).entryList({"animation-*.ledseq*"}).isEmpty());
}

TEST_F(TimelineDocumentTest, OnionSkinTintsThePreviousFramesLedsAndOffChangesNoPixel)
{
    openTimeline();
    // Layer 1, the grid's first: the frame before lights (2, 3) and (0, 0); the frame shown
    // lights (0, 0) and (5, 6).
    CubeBuffer before{}, shown{};
    before[CubeIndex(0, 2, 3)] = 1;
    before[CubeIndex(0, 0, 0)] = 1;
    shown[CubeIndex(0, 0, 0)] = 1;
    shown[CubeIndex(0, 5, 6)] = 1;
    setSequence(Sequence({{before, 100}, {shown, 100}}));
    clickFrame(1);
    ASSERT_EQ(sequence().selected(), 1);
    EXPECT_FALSE(t->OnionSkinAction->isChecked()) << "off by default";
    EXPECT_TRUE(t->MenuView->actions().contains(t->OnionSkinAction));

    // Converted to the format of the image drawn below, so that the two can be compared directly.
    const auto grid = [&] {
        return w->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB888);
    };
    // Ten pixels in from the cell's corner, so the colour is taken inside the cell and not from
    // the gap around it.
    const auto cellColour = [](const QImage& image, int row, int column) {
        return image.pixelColor(LayerGrid::Margin + column * LayerGrid::Pitch + 10,
                                LayerGrid::Margin + row * LayerGrid::Pitch + 10);
    };
    // Off: exactly the grid as drawn without an onion skin.
    QImage plain(LayerGrid::BitmapSize, LayerGrid::BitmapSize, QImage::Format_RGB888);
    // The row length comes from the image, since QImage pads its rows and a width times three
    // could be too short.
    LayerGrid::draw(plain.bits(), static_cast<int>(plain.bytesPerLine()), shown, 0);
    const QImage off = grid();
    // Cropped to the bitmap's size, as the widget may be larger than the grid drawn in it.
    EXPECT_EQ(off.copy(0, 0, LayerGrid::BitmapSize, LayerGrid::BitmapSize), plain);
    const QString litOff = w->Label2->text();

    t->OnionSkinAction->toggle();
    const QImage on = grid();
    const QColor tint(LayerGrid::OnionTint[0], LayerGrid::OnionTint[1], LayerGrid::OnionTint[2]);
    EXPECT_EQ(cellColour(on, 2, 3), tint) << "lit only in the frame before";
    EXPECT_EQ(cellColour(on, 0, 0), QColor(0, 0, 255)) << "lit in both: the current one shows";
    EXPECT_EQ(cellColour(on, 5, 6), QColor(0, 0, 255));
    EXPECT_EQ(cellColour(on, 7, 7), QColor(128, 128, 128));
    EXPECT_EQ(w->Label2->text(), litOff) << "the count is the frame's own";
    EXPECT_EQ(ViewCube, shown) << "the 3D view is not changed";
    EXPECT_EQ(EditCube, shown);

    // The first frame has none before it; following the selection.
    clickFrame(0);
    EXPECT_EQ(cellColour(grid(), 2, 3), QColor(0, 0, 255));
    // Frame 1 lights this cell, yet it stays grey: as first switched on, the skin shows only the
    // frame before, not the one after.
    EXPECT_EQ(cellColour(grid(), 5, 6), QColor(128, 128, 128));
    clickFrame(1);
    EXPECT_EQ(cellColour(grid(), 2, 3), tint);

    t->OnionSkinAction->toggle();
    EXPECT_EQ(grid(), off);
}

} // namespace

namespace {

TEST_F(TimelineDocumentTest, OnionSkinOfSeveralFramesEachWayFadesAndIsKeptForTheNextStart)
{
    openTimeline();
    // Layer 1, row 1: frame k lights column k.
    std::vector<Frame> frames(5);
    for (int k = 0; k < 5; ++k)
        frames[static_cast<std::size_t>(k)].cube[CubeIndex(0, 0, k)] = 1;
    setSequence(Sequence(std::move(frames)));
    // The middle of five frames, so that two neighbours exist on each side.
    clickFrame(2);
    const auto grid = [&] {
        return w->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB888);
    };
    const auto cell = [&](const QImage& image, int column) {
        return image.pixelColor(LayerGrid::Margin + column * LayerGrid::Pitch + 10,
                                LayerGrid::Margin + 10);
    };
    // Takes red, green and blue from bits 16, 8 and 0. The marker bit above them, which tells a
    // tint from no tint, is left out.
    const auto colour = [](std::uint32_t tint) {
        return QColor(int(tint >> 16 & 0xff), int(tint >> 8 & 0xff), int(tint & 0xff));
    };
    const QImage off = grid();
    ASSERT_EQ(t->OnionSkinFramesActions.size(), OnionSkin::MaxDepth);
    EXPECT_TRUE(t->MenuView->actions().contains(t->MenuOnionSkinFrames->menuAction()));

    // Through the toggles a screen reader's Toggle gives, as a click does.
    t->OnionSkinFramesActions[1]->setChecked(true);
    t->OnionSkinAction->setChecked(true);
    QImage on = grid();
    EXPECT_EQ(cell(on, 0), colour(OnionSkin::tintFor(-2, 0.5)));
    EXPECT_EQ(cell(on, 1), colour(OnionSkin::tintFor(-1, 1)));
    EXPECT_EQ(cell(on, 2), QColor(0, 0, 255));
    EXPECT_EQ(cell(on, 3), colour(OnionSkin::tintFor(1, 1)));
    EXPECT_EQ(cell(on, 4), colour(OnionSkin::tintFor(2, 0.5)));
    EXPECT_EQ(cell(on, 5), QColor(128, 128, 128));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("LED's on: 1"));
    EXPECT_EQ(ViewCube, sequence().frame(2).cube);
    // Following the current frame.
    clickFrame(4);
    on = grid();
    EXPECT_EQ(cell(on, 2), colour(OnionSkin::tintFor(-2, 0.5)));
    // Frame 0 is four before the current one and so beyond the depth of two.
    EXPECT_EQ(cell(on, 0), QColor(128, 128, 128));

    // The next start shows it as it was left.
    windows = AppWindows();
    windows = createAppWindows(dialogs);
    w = windows.main.get();
    t = windows.timeline.get();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(t->OnionSkinAction->isChecked());
    EXPECT_TRUE(t->OnionSkinFramesActions[1]->isChecked());
    // Only one depth is checked at a time.
    EXPECT_FALSE(t->OnionSkinFramesActions[0]->isChecked());

    // Back to one frame and off, as the other tests expect it; off draws no tint at all.
    t->OnionSkinFramesActions[0]->setChecked(true);
    t->OnionSkinAction->setChecked(false);
    EXPECT_FALSE(w->hasOnionSkin());
}

} // namespace
