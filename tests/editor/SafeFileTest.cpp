#include "SafeFile.h"
#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Root passes every permission check, so cases about permissions run as this user when the
// tests run as root (as they do in CI).
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
const bool AsRoot = ::geteuid() == 0;

const QByteArray Previous(512, '\x01');
const QByteArray Pattern = [] {
    QByteArray bytes(512, '\0');
    for (int i = 0; i < bytes.size(); i += 3)
        bytes[i] = 1;
    return bytes;
}();

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "(unreadable)";
    return f.readAll();
}

void makeFile(const QString& path, mode_t mode, uid_t uid, gid_t gid)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(Previous), Previous.size());
    f.close();
    ASSERT_EQ(::chown(native(path).constData(), uid, gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
}

void makeFolder(const QString& path, mode_t mode, uid_t uid, gid_t gid)
{
    ASSERT_EQ(::mkdir(native(path).constData(), 0700), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(native(path).constData(), uid, gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
}

// Every name in the folder, hidden ones included, in one line that reads well in a failure.
std::string entriesOf(const QString& folder, const QString& added = {})
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    if (!added.isEmpty())
        names << added;
    names.sort();
    return names.join(QLatin1Char('|')).toStdString();
}

struct Outcome
{
    bool finished = false; // the child ran the save and reported back
    QString error;         // the error text, empty when the save succeeded
};

// Saves in a child process, so that it can run as another user and with a file-size limit
// (a full disk) without touching this process. The child sends the error text back.
Outcome saveInChild(const QString& path, bool unprivileged, rlim_t sizeLimit)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {false, QStringLiteral("pipe failed")};
    const pid_t child = ::fork();
    if (child < 0)
        return {false, QStringLiteral("fork failed")};
    if (child == 0) {
        ::close(channel[0]);
        auto report = [&](const QByteArray& text, int code) {
            [[maybe_unused]] const ssize_t n =
                ::write(channel[1], text.constData(), static_cast<std::size_t>(text.size()));
            ::_exit(code);
        };
        if (unprivileged && AsRoot &&
            (::setgroups(0, nullptr) != 0 || ::setgid(NoGroup) != 0 || ::setuid(Nobody) != 0 ||
             ::geteuid() != Nobody))
            report("could not switch to the unprivileged user", 2);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            report("could not set the file-size limit", 2);
        try {
            SafeFile::write(path, Pattern);
        } catch (const AppError& e) {
            report(e.text().toUtf8(), 0);
        }
        report({}, 0);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    const bool waited = ::waitpid(child, &status, 0) == child;
    const bool finished = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {finished, finished ? QString::fromUtf8(text)
                               : QStringLiteral("child failed (status %1): %2")
                                     .arg(status)
                                     .arg(QString::fromUtf8(text))};
}

// One case's own folder and the user who saves in it.
struct Fixture
{
    QString folder;
    uid_t me;
    gid_t myGroup;
    QString file(const QString& name) const { return folder + QLatin1Char('/') + name; }
};

struct Target
{
    QString save;    // the name handed to the save
    QString written; // the file that must end up with the new content
};

enum class Expect
{
    Replaced,
    InPlace,
    Created,
    CannotCreate,
    CannotWrite
};

struct SaveCase
{
    const char* name;
    bool unprivileged = false; // as nobody when the tests run as root
    bool othersFile = false;   // needs a file of another user, which only root can make
    std::function<Target(const Fixture&)> setup;
    Expect expect;
    const char* reason = ""; // the system's text in an error
    rlim_t sizeLimit = RLIM_INFINITY;
    std::function<void(const Fixture&)> check = {};
};

Target plainFile(const Fixture& f, const QString& name, mode_t mode = 0644)
{
    makeFile(f.file(name), mode, f.me, f.myGroup);
    return {f.file(name), f.file(name)};
}

// Our own writable file in a folder of ours that we cannot write.
Target fileInLockedFolder(const Fixture& f)
{
    makeFolder(f.file("locked"), 0755, f.me, f.myGroup);
    makeFile(f.file("locked/a.ledp"), 0644, f.me, f.myGroup);
    EXPECT_EQ(::chmod(native(f.file("locked")).constData(), 0555), 0);
    return {f.file("locked/a.ledp"), f.file("locked/a.ledp")};
}

QString nameOfLength(int length)
{
    return QString(length - 5, QLatin1Char('n')) + QStringLiteral(".ledp");
}

const SaveCase Cases[] = {
    {.name = "a plain file is replaced, keeping its permissions",
     .setup = [](const Fixture& f) { return plainFile(f, "a.ledp", 0640); },
     .expect = Expect::Replaced},
    {.name = "a file with a second hard link is written in place, so both names change",
     .setup =
         [](const Fixture& f) {
             const Target t = plainFile(f, "a.ledp");
             EXPECT_EQ(::link(native(t.save).constData(), native(f.file("b.ledp")).constData()), 0);
             return t;
         },
     .expect = Expect::InPlace,
     .check =
         [](const Fixture& f) {
             EXPECT_TRUE(contentOf(f.file("b.ledp")) == Pattern)
                 << "the other name sees the new content";
             struct stat info
             {
             };
             ::stat(native(f.file("b.ledp")).constData(), &info);
             EXPECT_EQ(info.st_nlink, 2u);
         }},
    {.name = "another user's file keeps its owner and group when root replaces it",
     .othersFile = true,
     .setup =
         [](const Fixture& f) {
             makeFile(f.file("a.ledp"), 0604, Nobody, NoGroup);
             return Target{f.file("a.ledp"), f.file("a.ledp")};
         },
     .expect = Expect::Replaced},
    {.name = "extended attributes survive the replacement",
     .setup =
         [](const Fixture& f) {
             const Target t = plainFile(f, "a.ledp");
             EXPECT_EQ(::setxattr(native(t.save).constData(), "user.origin", "cube", 4, 0), 0)
                 << std::strerror(errno);
             return t;
         },
     .expect = Expect::Replaced,
     .check =
         [](const Fixture& f) {
             char value[16] = {};
             EXPECT_EQ(::getxattr(native(f.file("a.ledp")).constData(), "user.origin", value,
                                  sizeof value),
                       4);
             EXPECT_STREQ(value, "cube");
         }},
    {.name = "a dangling symbolic link gets its target created and stays a link",
     .setup =
         [](const Fixture& f) {
             EXPECT_EQ(::symlink("made.ledp", native(f.file("link.ledp")).constData()), 0);
             return Target{f.file("link.ledp"), f.file("made.ledp")};
         },
     .expect = Expect::Created,
     .check =
         [](const Fixture& f) {
             EXPECT_TRUE(QFileInfo(f.file("link.ledp")).isSymLink());
             EXPECT_EQ(QFile::symLinkTarget(f.file("link.ledp")).toStdString(),
                       f.file("made.ledp").toStdString());
         }},
    {.name = "a new name of 249 characters",
     .setup =
         [](const Fixture& f) {
             return Target{f.file(nameOfLength(249)), f.file(nameOfLength(249))};
         },
     .expect = Expect::Created},
    {.name = "an existing name of 255 characters",
     .setup = [](const Fixture& f) { return plainFile(f, nameOfLength(255)); },
     .expect = Expect::Replaced},
    {.name = "a name of 256 characters is too long",
     .setup =
         [](const Fixture& f) {
             return Target{f.file(nameOfLength(256)), f.file(nameOfLength(256))};
         },
     .expect = Expect::CannotCreate,
     .reason = "File name too long"},
    {.name = "a failed write of a new file leaves nothing behind",
     .setup =
         [](const Fixture& f) {
             return Target{f.file("new.ledp"), f.file("new.ledp")};
         },
     .expect = Expect::CannotWrite,
     .reason = "File too large",
     .sizeLimit = 100},

    // Permission cases.
    {.name = "a write-protected file in a writable folder is refused and kept",
     .unprivileged = true,
     .setup = [](const Fixture& f) { return plainFile(f, "a.ledp", 0444); },
     .expect = Expect::CannotCreate,
     .reason = "Permission denied"},
    {.name = "a writable file in a folder we cannot write is written in place",
     .unprivileged = true,
     .setup = fileInLockedFolder,
     .expect = Expect::InPlace},
    {.name = "a failed write in place is reported",
     .unprivileged = true,
     .setup = fileInLockedFolder,
     .expect = Expect::CannotWrite,
     .reason = "File too large",
     .sizeLimit = 100},
    {.name = "a new file in a folder we cannot write is refused",
     .unprivileged = true,
     .setup =
         [](const Fixture& f) {
             makeFolder(f.file("locked"), 0555, f.me, f.myGroup);
             return Target{f.file("locked/a.ledp"), f.file("locked/a.ledp")};
         },
     .expect = Expect::CannotCreate,
     .reason = "Permission denied"},
    {.name = "another user's writable file in a sticky folder is written in place",
     .unprivileged = true,
     .othersFile = true,
     .setup =
         [](const Fixture& f) {
             makeFolder(f.file("shared"), 01777, 0, 0);
             makeFile(f.file("shared/a.ledp"), 0666, 0, 0);
             return Target{f.file("shared/a.ledp"), f.file("shared/a.ledp")};
         },
     .expect = Expect::InPlace},
    {.name = "another user's writable file in our folder keeps its owner",
     .unprivileged = true,
     .othersFile = true,
     .setup =
         [](const Fixture& f) {
             makeFile(f.file("a.ledp"), 0666, 0, 0);
             return Target{f.file("a.ledp"), f.file("a.ledp")};
         },
     .expect = Expect::InPlace},
};

class SafeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The unprivileged user must reach the cases' folders.
        ASSERT_EQ(::chmod(native(dir.path()).constData(), 0755), 0);
    }
    void TearDown() override
    {
        // Folders left without write permission would stop the clean-up of a non-root run.
        for (const QString& sub : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& inner :
                 QDir(dir.filePath(sub)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                ::chmod(native(dir.filePath(sub + QLatin1Char('/') + inner)).constData(), 0755);
    }
    QTemporaryDir dir;
};

TEST_F(SafeFileTest, SavesReplaceWhenThatKeepsEverythingElseAndWriteInPlaceOtherwise)
{
    int index = 0;
    for (const SaveCase& c : Cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFile && !AsRoot) {
            std::cout << "[ SKIPPED  ] needs root to make another user's file: " << c.name << '\n';
            continue;
        }
        const bool asNobody = c.unprivileged && AsRoot;
        const Fixture f{dir.filePath(QString::number(index++)), asNobody ? Nobody : ::geteuid(),
                        asNobody ? NoGroup : ::getegid()};
        makeFolder(f.folder, 0755, f.me, f.myGroup);
        const Target t = c.setup(f);

        const QString folder = QFileInfo(t.written).absolutePath();
        const std::string before = entriesOf(folder);
        const std::string beforeAndNew = entriesOf(folder, QFileInfo(t.written).fileName());
        struct stat old
        {
        };
        const bool existed = ::stat(native(t.written).constData(), &old) == 0;

        const Outcome outcome = saveInChild(t.save, c.unprivileged, c.sizeLimit);
        if (!outcome.finished) {
            ADD_FAILURE() << outcome.error.toStdString();
            continue;
        }

        const QString fullName = QFileInfo(t.save).absoluteFilePath();
        switch (c.expect) {
        case Expect::Replaced:
        case Expect::InPlace:
        case Expect::Created: {
            EXPECT_EQ(outcome.error.toStdString(), "");
            EXPECT_TRUE(contentOf(t.written) == Pattern) << "the file must hold the new content";
            struct stat now
            {
            };
            EXPECT_EQ(::stat(native(t.written).constData(), &now), 0);
            if (c.expect == Expect::Created) {
                EXPECT_FALSE(existed);
                break;
            }
            EXPECT_EQ(now.st_ino != old.st_ino, c.expect == Expect::Replaced)
                << (c.expect == Expect::Replaced ? "must be replaced" : "must be written in place");
            EXPECT_EQ(now.st_uid, old.st_uid);
            EXPECT_EQ(now.st_gid, old.st_gid);
            EXPECT_EQ(now.st_mode, old.st_mode);
            break;
        }
        case Expect::CannotCreate:
            EXPECT_EQ(outcome.error.toStdString(),
                      QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                          .arg(fullName, QLatin1String(c.reason))
                          .toStdString());
            if (existed) {
                EXPECT_TRUE(contentOf(t.written) == Previous) << "the file must keep its content";
            }
            break;
        case Expect::CannotWrite:
            EXPECT_EQ(outcome.error.toStdString(),
                      QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2")
                          .arg(fullName, QLatin1String(c.reason))
                          .toStdString());
            break;
        }
        EXPECT_EQ(entriesOf(folder), c.expect == Expect::Created ? beforeAndNew : before)
            << "no file may be left behind";
        if (c.check)
            c.check(f);
    }
}

} // namespace
