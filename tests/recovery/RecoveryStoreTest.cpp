// The recovery folder: one file per running program, offered back only when its program is
// gone, read whole or set aside.
#include "RecoveryStore.h"
#include "LedseqFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

Sequence twoFrames(std::uint8_t mark)
{
    CubeBuffer a{}, b{};
    a[0] = mark;
    b[511] = 1;
    return Sequence({{a, 40}, {b, 900}});
}

// The id of a process that has ended (and was reaped), so nothing runs under it.
qint64 deadPid()
{
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    EXPECT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    EXPECT_TRUE(child.waitForFinished());
    return pid;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class RecoveryStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("recovery")); }
    QString fileOf(qint64 pid) const
    {
        return QDir(folder()).filePath(RecoveryStore::fileNameFor(pid));
    }
    // What a program killed while holding its lock leaves behind: its file and its lock,
    // which names a process that no longer runs.
    void leftByKilledProgram(qint64 pid, const QByteArray& content)
    {
        QDir().mkpath(folder());
        writeFile(fileOf(pid), content);
        writeFile(QDir(folder()).filePath(QStringLiteral("animation-%1.lock").arg(pid)),
                  QByteArray::number(pid) + "\nvellmoor\n" + QSysInfo::machineHostName().toUtf8() +
                      "\n");
    }
    static QStringList files(const std::vector<RecoveryStore::Stale>& stale)
    {
        QStringList names;
        for (const auto& s : stale)
            names << QFileInfo(s.file).fileName();
        return names;
    }
};

TEST_F(RecoveryStoreTest, AProgramsOwnFileIsNamedByItsIdWrittenWholeAndRemoved)
{
    RecoveryStore store(folder(), 4242);
    EXPECT_EQ(QFileInfo(store.ownFile()).fileName(), QStringLiteral("animation-4242.ledseq"));
    EXPECT_FALSE(store.hasOwnFile());
    store.save(twoFrames(1));
    ASSERT_TRUE(store.hasOwnFile());
    QFile f(store.ownFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), LedseqFormat::toBytes(twoFrames(1)));
    f.close();
    store.save(twoFrames(2));
    EXPECT_EQ(RecoveryStore::read({store.ownFile(), {}, nullptr}).frames(), twoFrames(2).frames());
    store.removeOwnFile();
    EXPECT_FALSE(store.hasOwnFile());
}

TEST_F(RecoveryStoreTest, OnlyFilesOfProgramsThatNoLongerRunAreOffered)
{
    // Two programs running at once, each with its own file (both held by this process).
    RecoveryStore first(folder(), 101);
    RecoveryStore second(folder(), 102);
    first.save(twoFrames(1));
    second.save(twoFrames(2));
    EXPECT_TRUE(QFileInfo::exists(fileOf(101)));
    EXPECT_TRUE(QFileInfo::exists(fileOf(102)));

    // A killed program's file, its lock left behind; and one whose lock is gone entirely.
    const qint64 killed = deadPid();
    leftByKilledProgram(killed, LedseqFormat::toBytes(twoFrames(3)));
    writeFile(fileOf(103), LedseqFormat::toBytes(twoFrames(4)));

    RecoveryStore starting(folder(), 200);
    std::vector<RecoveryStore::Stale> stale = starting.staleFiles();
    QStringList offered = files(stale);
    offered.sort();
    QStringList expected{RecoveryStore::fileNameFor(killed), RecoveryStore::fileNameFor(103)};
    expected.sort();
    EXPECT_EQ(offered, expected);

    // While one start holds them, another start at the same time does not offer them too.
    RecoveryStore alsoStarting(folder(), 201);
    EXPECT_TRUE(alsoStarting.staleFiles().empty());

    for (auto& s : stale) {
        const Sequence read = RecoveryStore::read(s);
        EXPECT_TRUE(read.frames() == twoFrames(3).frames() ||
                    read.frames() == twoFrames(4).frames());
        RecoveryStore::discard(s);
        EXPECT_FALSE(QFileInfo::exists(s.file));
    }
    EXPECT_TRUE(alsoStarting.staleFiles().empty());
    // The running programs' files are untouched.
    EXPECT_TRUE(first.hasOwnFile());
    EXPECT_TRUE(second.hasOwnFile());
}

TEST_F(RecoveryStoreTest, AFileLeftUnderThisProgramsIdIsOfferedBeforeTheIdIsTaken)
{
    // An earlier program had the id this one got: its lock names this process.
    const qint64 self = QCoreApplication::applicationPid();
    leftByKilledProgram(self, LedseqFormat::toBytes(twoFrames(5)));
    RecoveryStore store(folder(), self);
    std::vector<RecoveryStore::Stale> stale = store.staleFiles();
    ASSERT_EQ(files(stale), QStringList{RecoveryStore::fileNameFor(self)});
    EXPECT_EQ(RecoveryStore::read(stale[0]).frames(), twoFrames(5).frames());
    RecoveryStore::discard(stale[0]);
    stale.clear();
    // Then the id is this program's: it writes there, and it is not offered to itself.
    store.save(twoFrames(6));
    EXPECT_TRUE(store.staleFiles().empty());
}

TEST_F(RecoveryStoreTest, DamagedFilesAreRefusedWholeAndSetAsideForGood)
{
    const QByteArray whole = LedseqFormat::toBytes(twoFrames(7));
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 100)},
        {"not ours", QByteArray("<html>not an animation</html>")},
        {"empty", QByteArray()},
    };
    qint64 pid = 300;
    for (const auto& c : cases) {
        QDir().mkpath(folder());
        writeFile(fileOf(++pid), c.bytes);
        RecoveryStore starting(folder(), 1);
        std::vector<RecoveryStore::Stale> stale = starting.staleFiles();
        ASSERT_EQ(stale.size(), 1u) << c.what;
        EXPECT_ANY_THROW(RecoveryStore::read(stale[0])) << c.what;
        const QString aside = RecoveryStore::setAside(stale[0]);
        EXPECT_FALSE(aside.isEmpty()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(fileOf(pid))) << c.what;
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(kept.readAll(), c.bytes) << c.what;
        stale.clear();
        EXPECT_TRUE(starting.staleFiles().empty()) << c.what;
    }
}

} // namespace

namespace {

TEST_F(RecoveryStoreTest, ACopyKeepsTheAnimationsNameAndCurrentFrameBesideItsFrames)
{
    RecoveryStore store(folder(), 4343);
    const QString odd = QStringLiteral("/home/a b/100%\nshow=ü.ledseq");
    const RecoveryStore::Context context{odd, QStringLiteral("/x/from.fseq"), 1};
    store.save(twoFrames(1), context);
    // The copy itself stays a plain .ledseq.
    QFile f(store.ownFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), LedseqFormat::toBytes(twoFrames(1)));
    RecoveryStore::Context read;
    const Sequence s = RecoveryStore::read({store.ownFile(), {}, nullptr}, &read);
    EXPECT_EQ(read, context);
    EXPECT_EQ(s.selected(), 1);
    store.removeOwnFile();
    EXPECT_FALSE(QFileInfo::exists(RecoveryStore::contextFileOf(store.ownFile())));
}

TEST_F(RecoveryStoreTest, ACopyWithoutAUsableContextRestoresItsFramesAll)
{
    const QString contextFile = RecoveryStore::contextFileOf(fileOf(4444));
    const struct
    {
        const char* name;
        std::optional<QByteArray> context;
        RecoveryStore::Context expected;
    } cases[] = {
        {"a copy from before contexts", std::nullopt, {}},
        {"another header", QByteArray("Vellmoor recovery 9\nframe=1\nfile=/a\n"), {}},
        {"a frame past the end",
         QByteArray("Vellmoor recovery 1\nframe=7\nfile=/a\n"),
         {QStringLiteral("/a"), {}, 7}},
        {"a frame that is no number",
         QByteArray("Vellmoor recovery 1\nframe=-3\nfile=/a\n"),
         {QStringLiteral("/a"), {}, 0}},
        {"larger than a context may be",
         QByteArray("Vellmoor recovery 1\nframe=1\nfile=") +
             QByteArray(RecoveryStore::MaxContextBytes, 'a'),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        leftByKilledProgram(4444, LedseqFormat::toBytes(twoFrames(6)));
        QFile::remove(contextFile);
        if (c.context)
            writeFile(contextFile, *c.context);
        RecoveryStore::Context read;
        const Sequence s = RecoveryStore::read({fileOf(4444), {}, nullptr}, &read);
        EXPECT_EQ(s.frames(), twoFrames(6).frames());
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(s.selected(), std::clamp(c.expected.frame, 0, 1));
    }
    // Discarded or set aside, the context goes with its copy.
    RecoveryStore::Stale stale{fileOf(4444), {}, nullptr};
    RecoveryStore::discard(stale);
    EXPECT_FALSE(QFileInfo::exists(contextFile));
}

} // namespace
