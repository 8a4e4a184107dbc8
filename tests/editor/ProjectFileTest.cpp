#include "AppError.h"
#include "ProjectFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

QString errorOf(auto&& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

class ProjectFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(ProjectFileTest, SaveWritesExactly512BytesAndLoadsThemBack)
{
    CubeBuffer cube{};
    for (int i = 0; i < CubeBytes; ++i)
        cube[i] = (i * 7) % 3 == 0 ? 1 : 0;
    ProjectFile::save(path("a.ledp"), cube);
    const QByteArray bytes = readAll(path("a.ledp"));
    ASSERT_EQ(bytes.size(), 512);
    EXPECT_EQ(0, memcmp(bytes.constData(), cube.data(), 512));

    CubeBuffer loaded;
    loaded.fill(9);
    ProjectFile::load(path("a.ledp"), loaded);
    EXPECT_EQ(loaded, cube);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.ledp"})
        << "no temporary file may be left behind";
}

TEST_F(ProjectFileTest, LoadTakesTheFirst512BytesAndKeepsTheRestOfAShortFile)
{
    struct Case
    {
        int size;
        int replaced;
    } cases[] = {{0, 0}, {100, 100}, {512, 512}, {600, 512}};
    for (const auto& c : cases) {
        QByteArray data(c.size, '\0');
        for (int i = 0; i < c.size; ++i)
            data[i] = char(i % 2 == 0 ? 0 : 255);
        writeFile(path("f.ledp"), data);
        CubeBuffer cube;
        cube.fill(1);
        ProjectFile::load(path("f.ledp"), cube);
        for (int i = 0; i < CubeBytes; ++i) {
            const int expected = i < c.replaced ? (i % 2 == 0 ? 0 : 255) : 1;
            ASSERT_EQ(cube[i], expected) << "size " << c.size << " byte " << i;
        }
    }
}

TEST_F(ProjectFileTest, SaveReplacesAnExistingFileAndKeepsItsPermissions)
{
    writeFile(path("old.ledp"), QByteArray(700, 'x'));
    ::chmod(QFile::encodeName(path("old.ledp")).constData(), 0640);
    CubeBuffer cube{};
    cube[3] = 1;
    ProjectFile::save(path("old.ledp"), cube);
    EXPECT_EQ(readAll(path("old.ledp")).size(), 512);
    struct stat info{};
    ::stat(QFile::encodeName(path("old.ledp")).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ProjectFileTest, ErrorTextsNameTheFullPathAndTheSystemReason)
{
    const QString missing = path("missing.ledp");
    EXPECT_EQ(errorOf([&] {
                  CubeBuffer c{};
                  ProjectFile::load(missing, c);
              }),
              QStringLiteral("Datei %1 kann nicht geöffnet werden. No such file or directory")
                  .arg(missing));

    const QString noFolder = path("no/such/folder/x.ledp");
    EXPECT_EQ(errorOf([&] { ProjectFile::save(noFolder, CubeBuffer{}); }),
              QStringLiteral("Datei \"%1\" kann nicht erstellt werden. No such file or directory")
                  .arg(noFolder));

    // A relative name is reported expanded to its full path.
    const QString relative = QStringLiteral("surely-not-here.ledp");
    EXPECT_EQ(errorOf([&] {
                  CubeBuffer c{};
                  ProjectFile::load(relative, c);
              }),
              QStringLiteral("Datei %1 kann nicht geöffnet werden. No such file or directory")
                  .arg(QFileInfo(relative).absoluteFilePath()));
}

TEST_F(ProjectFileTest, FoldersFifosAndDevicesAreRefusedWithoutHanging)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    struct Case
    {
        QString file;
        QString reason;
    } cases[] = {
        {dir.path(), QStringLiteral("Is a directory")},
        {path("pipe"), QStringLiteral("Not a regular file")},
        {QStringLiteral("/dev/zero"), QStringLiteral("Not a regular file")},
    };
    for (const auto& c : cases) {
        CubeBuffer cube;
        cube.fill(1);
        EXPECT_EQ(errorOf([&] { ProjectFile::load(c.file, cube); }),
                  QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(c.file, c.reason));
        EXPECT_EQ(cube[0], 1) << "the buffer stays as it was";
    }
}

TEST_F(ProjectFileTest, AReadFailureAfterOpeningIsReportedAndChangesNothing)
{
    // Reading address 0 of our own memory fails with an I/O error after a successful open.
    CubeBuffer cube;
    cube.fill(1);
    const QString text = errorOf([&] { ProjectFile::load(QStringLiteral("/proc/self/mem"), cube); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Datei /proc/self/mem kann nicht gelesen werden. ")))
        << text.toStdString();
    EXPECT_EQ(cube, [] {
        CubeBuffer c;
        c.fill(1);
        return c;
    }());
}

TEST_F(ProjectFileTest, AWriteToADeviceGoesDirectAndAFullDeviceIsReported)
{
    EXPECT_EQ(errorOf([] { ProjectFile::save(QStringLiteral("/dev/null"), CubeBuffer{}); }),
              QString());
    EXPECT_EQ(errorOf([] { ProjectFile::save(QStringLiteral("/dev/full"), CubeBuffer{}); }),
              QStringLiteral("Datei \"/dev/full\" kann nicht geschrieben werden. "
                             "No space left on device"));
}

TEST_F(ProjectFileTest, AWriteThatFailsHalfWayLeavesThePreviousFileIntact)
{
    const QString target = path("keep.ledp");
    const QByteArray previous(512, '\x01');
    writeFile(target, previous);

    // In a child process, a file-size limit of 100 bytes makes the write fail part-way, as a
    // full disk would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const QString text = errorOf([&] { ProjectFile::save(target, CubeBuffer{}); });
        const bool right = text == QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. "
                                                  "File too large")
                                       .arg(target);
        _exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must be reported";
    EXPECT_EQ(readAll(target), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.ledp"});
}

TEST_F(ProjectFileTest, SavingThroughALinkReplacesTheLinkedFileAndKeepsTheLink)
{
    writeFile(path("real.ledp"), QByteArray(512, '\0'));
    ASSERT_TRUE(QFile::link(path("real.ledp"), path("link.ledp")));
    CubeBuffer cube;
    cube.fill(1);
    ProjectFile::save(path("link.ledp"), cube);
    EXPECT_TRUE(QFileInfo(path("link.ledp")).isSymLink());
    EXPECT_EQ(readAll(path("real.ledp")), QByteArray(512, '\x01'));
}

} // namespace
