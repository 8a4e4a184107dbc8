// A program that is killed outright (SIGKILL: no handler, no question, nothing flushed at
// the end) leaves its work behind, and the next start offers it back frame for frame.
#include "LedseqFormat.h"
#include "RecordingDialogs.h"
#include "RecoveryStore.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts the child that edits an animation into `folder` (and writes what it made to
// `expectedFile`) and reads its output until it says `marker`; an autosave interval of 0 leaves
// the program's own, far off.
QByteArray startChild(QProcess& child, const QString& folder, const QString& expectedFile,
                      int autosaveMs, const QByteArray& marker)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (autosaveMs > 0)
        env.insert(QStringLiteral("VELLMOOR_AUTOSAVE_MS"), QString::number(autosaveMs));
    else
        env.remove(QStringLiteral("VELLMOOR_AUTOSAVE_MS"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(VELLMOOR_RECOVERY_CHILD), {folder, expectedFile});
    QByteArray out;
    if (!child.waitForStarted())
        return out;
    while (!out.contains(marker) && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    return out;
}

TEST(RecoveryAfterKillTest, TheWorkOfAKilledProgramIsOfferedBackFrameForFrame)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString expectedFile = dir.filePath(QStringLiteral("expected.ledseq"));

    QProcess child;
    const QByteArray out = startChild(child, folder, expectedFile, 100, "kept\n");
    ASSERT_TRUE(out.contains("kept\n")) << out.toStdString();
    const qint64 pid = child.processId();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Its lock is left behind, naming a process that is gone.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("animation-%1.lock").arg(pid))));

    QFile f(expectedFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Sequence expected =
        LedseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    // What the child did, seen independently of how it was kept: a frame per cell clicked.
    ASSERT_EQ(expected.count(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(expected.frame(k).cube[static_cast<std::size_t>(CubeIndex(0, 7 - k, k))], 1) << k;
        EXPECT_EQ(expected.frame(k).durationMs, 100 + 10 * k) << k;
    }

    // The next start.
    RecordingDialogs dialogs;
    auto* app = qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    app->setDialogs(&dialogs);
    {
        AppWindows windows = createAppWindows(dialogs);
        keepRecovery(windows, folder, 60000);
        dialogs.clear(); // the 3D view's notice on a machine without OpenGL
        dialogs.choices = {0};
        startProgram(windows, QString());
        QTRY_COMPARE(dialogs.questions.size(), std::size_t{1});
        EXPECT_TRUE(dialogs.questions[0].text.startsWith("Restore the unsaved animation from "));
        EXPECT_EQ(windows.animation->sequence().frames(), expected.frames());
        EXPECT_TRUE(windows.timeline->modified());
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(RecoveryStore::fileNameFor(pid))));
    }
    app->setDialogs(nullptr);
}

} // namespace

namespace {

// Told to end (a logout, a shutdown, a service manager, Ctrl+C): the program writes what the
// autosave had not yet kept, ends cleanly without a question, and the next start offers it.
TEST(RecoveryAfterSignalTest, AProgramToldToEndKeepsItsWorkAndTheNextStartOffersIt)
{
    const struct
    {
        const char* name;
        int number;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString expectedFile = dir.filePath(QStringLiteral("expected.ledseq"));
        QProcess child;
        // The autosave far off: whatever is kept, the signal wrote.
        const QByteArray out = startChild(child, folder, expectedFile, 0, "edited\n");
        ASSERT_TRUE(out.contains("edited\n")) << out.toStdString();
        const qint64 pid = child.processId();
        const QString copy = QDir(folder).filePath(RecoveryStore::fileNameFor(pid));
        ASSERT_FALSE(QFile::exists(copy)) << "nothing kept before the signal";
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.number), 0);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);

        QFile f(expectedFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const Sequence expected =
            LedseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size()));
        ASSERT_EQ(expected.count(), 5);

        RecordingDialogs dialogs;
        auto* app = qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
        app->setDialogs(&dialogs);
        {
            AppWindows windows = createAppWindows(dialogs);
            keepRecovery(windows, folder, 60000);
            dialogs.clear();
            dialogs.choices = {0};
            startProgram(windows, QString());
            QTRY_COMPARE(dialogs.questions.size(), std::size_t{1});
            EXPECT_TRUE(dialogs.questions[0].text.startsWith("Restore the unsaved animation"));
            EXPECT_EQ(windows.animation->sequence().frames(), expected.frames());
            EXPECT_TRUE(windows.timeline->modified());
            EXPECT_FALSE(QFile::exists(copy));
        }
        app->setDialogs(nullptr);
    }
}

} // namespace
