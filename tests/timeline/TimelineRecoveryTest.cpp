// The animation as a document across files and crashes: an opened, new or restored animation
// has a history of its own, a restored one stays modified until saved or discarded and comes
// back with its name and current frame, the main window alone asks nothing at the end, and
// copies left behind are offered oldest first and kept when their work cannot be taken over.
#include "TimelineFixture.h"

#include "LedseqFormat.h"
#include "RecoveryStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <functional>

namespace {

const QString SaveQuestion = QStringLiteral("Save changes to the animation?");

class TimelineRecoveryTest : public TimelineFixture
{
protected:
    QTemporaryDir dir;

    void SetUp() override
    {
        QSettings(QStringLiteral("Vellmoor"), QStringLiteral("Vellmoor")).remove("Animation");
        TimelineFixture::SetUp();
    }
    QString folder() const { return dir.filePath(QStringLiteral("recovery")); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString leftFile(qint64 pid) const
    {
        return QDir(folder()).filePath(RecoveryStore::fileNameFor(pid));
    }
    static QByteArray readFile(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& p, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // What a program that ended without a word leaves: its copy (with what it keeps beside
    // the frames), its lock free.
    void leaveCopy(qint64 pid, const Sequence& s, const RecoveryStore::Context& context)
    {
        RecoveryStore(folder(), pid).save(s, context);
    }
    int saveQuestions() const
    {
        int n = 0;
        for (const auto& q : dialogs.questions)
            n += q.text == SaveQuestion;
        return n;
    }
    QString shownTitle() const { return t->windowHandle()->title(); }
};

TEST_F(TimelineRecoveryTest, UndoAfterOpeningNeverPutsTheOldAnimationUnderTheOpenedName)
{
    openTimeline();
    const Sequence show = sequenceOf(30, 40);
    const QString file = path("show1.ledseq");
    writeFile(file, LedseqFormat::toBytes(show));
    const QByteArray onDisk = readFile(file);
    const struct
    {
        const char* route;
        std::function<void()> open;
    } routes[] = {
        {"Open ...",
         [&] {
             dialogs.chosenFiles = {file};
             t->OpenAction->trigger();
         }},
        {"Open recent", [&] { t->MenuRecent->actions().front()->trigger(); }},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.route);
        w->ButtonLEDRnd->click();
        t->ButtonNewFrame->click();
        dialogs.clear();
        dialogs.choices = {1};
        r.open();
        ASSERT_EQ(sequence().frames(), show.frames());
        ASSERT_EQ(t->fileName(), file);
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_TRUE(undoStack().undoText().isEmpty());
        t->UndoAction->trigger();
        t->SaveAction->trigger();
        EXPECT_EQ(sequence().frames(), show.frames());
        EXPECT_EQ(readFile(file), onDisk) << "the opened file is left as it was";
        EXPECT_FALSE(t->modified());
        EXPECT_TRUE(dialogs.messages.empty());
    }
    // New, too: undo after it gives nothing of the animation before back.
    dialogs.choices = {1};
    t->ButtonNewFrame->click();
    t->NewAction->trigger();
    t->UndoAction->trigger();
    EXPECT_EQ(sequence(), Sequence());
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(TimelineRecoveryTest, ARestoredAnimationStaysModifiedWhateverIsUndoneUntilSavedOrDiscarded)
{
    const Sequence left = sequenceOf(4, 120);
    leaveCopy(900101, left, {});
    keepRecovery(windows, folder(), 60000);
    dialogs.choices = {0};
    t->offerRecovery();
    ASSERT_EQ(sequence().frames(), left.frames());
    const QString own = windows.recovery->ownFile();
    ASSERT_EQ(readFile(own), LedseqFormat::toBytes(left));

    const struct
    {
        const char* step;
        std::function<void()> act;
    } steps[] = {
        {"restored", [] {}},
        {"undo with nothing to undo", [&] { t->UndoAction->trigger(); }},
        {"a frame added", [&] { t->ButtonNewFrame->click(); }},
        {"and undone", [&] { t->UndoAction->trigger(); }},
        {"redone", [&] { t->RedoAction->trigger(); }},
        {"undone again", [&] { t->UndoAction->trigger(); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_TRUE(t->modified());
        EXPECT_TRUE(t->isWindowModified());
        EXPECT_TRUE(QFileInfo::exists(own)) << "the copy is the only one of the work";
    }
    t->autosave();
    EXPECT_EQ(readFile(own), LedseqFormat::toBytes(sequence()));

    // Quitting asks; Cancel keeps everything.
    dialogs.clear();
    dialogs.choices = {2};
    w->close();
    EXPECT_EQ(saveQuestions(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QFileInfo::exists(own));

    // Saved on purpose: unmodified, the copy gone; Discard likewise after another restore.
    dialogs.chosenFiles = {path("kept.ledseq")};
    ASSERT_TRUE(t->save());
    EXPECT_FALSE(t->modified());
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(shownTitle(), "Animation - kept.ledseq");

    leaveCopy(900102, left, {});
    dialogs.choices = {0};
    t->offerRecovery();
    ASSERT_TRUE(t->modified());
    dialogs.clear();
    dialogs.choices = {1};
    w->close();
    EXPECT_EQ(saveQuestions(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(QFileInfo::exists(own));
}

TEST_F(TimelineRecoveryTest, RestoreBringsBackTheNameTheCurrentFrameAndTheWindow)
{
    const Sequence left = [] {
        Sequence s = sequenceOf(5, 90);
        s.select(3);
        return s;
    }();
    const QString file = path("show.ledseq");
    leaveCopy(900111, left, {file, {}, 3});
    keepRecovery(windows, folder(), 60000);
    ASSERT_FALSE(t->isVisible());
    dialogs.choices = {0};
    t->offerRecovery();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
    EXPECT_EQ(shownTitle(), "*Animation - show.ledseq");
    EXPECT_EQ(t->fileName(), file);
    EXPECT_EQ(sequence().selected(), 3);
    expectEditorShowsSelectedFrame();
    // This program's own copy keeps the same, so a second crash loses nothing of it.
    RecoveryStore::Context kept = RecoveryStore::contextFromBytes(
        readFile(RecoveryStore::contextFileOf(windows.recovery->ownFile())));
    EXPECT_EQ(kept, (RecoveryStore::Context{file, {}, 3}));

    // Save as suggests the old name where it was; cancelled, it changes nothing.
    t->SaveAsAction->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, file);
    EXPECT_TRUE(t->modified());
    // Save writes to the old path without a dialog.
    t->SaveAction->trigger();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(readFile(file), LedseqFormat::toBytes(left));
    EXPECT_FALSE(t->modified());
    EXPECT_EQ(shownTitle(), "Animation - show.ledseq");
}

TEST_F(TimelineRecoveryTest, MainWindowEditsAloneAskNothingAboutAnAnimationAtQuit)
{
    keepRecovery(windows, folder(), 60000);
    clickCell(2, 3);
    w->ButtonLEDRnd->click();
    dialogs.chosenFiles = {path("pattern.ledp")};
    w->Speichern1->trigger();
    ASSERT_TRUE(QFileInfo::exists(path("pattern.ledp")));
    EXPECT_FALSE(t->modified());
    t->autosave();
    EXPECT_FALSE(QFileInfo::exists(windows.recovery->ownFile())) << "no animation to keep";
    dialogs.clear();
    w->close();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(w->isVisible());

    // Once the animation window had a change, the same edits are the animation's.
    w->show();
    openTimeline();
    t->ButtonNewFrame->click();
    w->ButtonLEDRnd->click();
    t->hide();
    w->ButtonLEDRnd->click();
    EXPECT_TRUE(t->modified());
    dialogs.choices = {2};
    w->close();
    EXPECT_EQ(saveQuestions(), 1);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TimelineRecoveryTest, CopiesLeftBehindAreOfferedOldestFirst)
{
    // Named against their age, so neither the folder's order nor the ids give it away.
    const struct
    {
        qint64 pid;
        int hour;
    } left[] = {{900121, 10}, {900122, 8}, {900123, 9}};
    const QDate day = QDate::currentDate();
    for (const auto& l : left) {
        leaveCopy(l.pid, sequenceOf(2, 50), {});
        QFile f(leftFile(l.pid));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime(day, QTime(l.hour, 0)), QFileDevice::FileModificationTime));
    }
    keepRecovery(windows, folder(), 60000);
    dialogs.choices = {1, 1, 1};
    t->offerRecovery();
    ASSERT_EQ(dialogs.questions.size(), 3u);
    EXPECT_TRUE(dialogs.questions[0].text.contains("08:00"));
    EXPECT_TRUE(dialogs.questions[1].text.contains("09:00"));
    EXPECT_TRUE(dialogs.questions[2].text.contains("10:00"));
}

TEST_F(TimelineRecoveryTest, ACopyLeftBehindIsKeptWhenItsWorkCannotBeKeptAgain)
{
    const Sequence left = sequenceOf(3, 60);
    leaveCopy(900131, left, {});
    const QByteArray bytes = readFile(leftFile(900131));
    keepRecovery(windows, folder(), 60000);
    // Something in the way of this program's own copy: a folder by its name.
    ASSERT_TRUE(QDir().mkpath(windows.recovery->ownFile() + "/in-the-way"));
    dialogs.choices = {0};
    t->offerRecovery();

    EXPECT_EQ(sequence().frames(), left.frames()) << "restored all the same";
    EXPECT_TRUE(t->modified());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(dialogs.messages[0].text.contains("could not be kept for recovery"));
    EXPECT_TRUE(dialogs.messages[0].text.contains(leftFile(900131)));
    EXPECT_EQ(readFile(leftFile(900131)), bytes);
}

} // namespace
