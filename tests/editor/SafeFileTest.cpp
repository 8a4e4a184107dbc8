#include "SafeFile.h"
#include "AppError.h"
#include "SafeFileCalls.h"
#include "SmallTmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <iostream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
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
    {.name = "content shorter than the old file, written in place, leaves none of the old tail",
     .setup =
         [](const Fixture& f) {
             const Target t = plainFile(f, "a.ledp");
             appendTo(t.save, QByteArray(300, '\x02'));
             EXPECT_EQ(::link(native(t.save).constData(), native(f.file("b.ledp")).constData()), 0);
             return t;
         },
     .expect = Expect::InPlace},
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

QString errorOf(auto&& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

TEST(SafeFileFullDisk, AFullDiskIsReportedAndLeavesEveryOldFileWhole)
{
    SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const struct
    {
        const char* name;
        const char* file;
        bool exists;
        const char* secondName; // a hard link, which makes the save write in place
    } cases[] = {
        {"a hard-linked file, written in place", "linked.ledp", true, "other.ledp"},
        {"a file of its own, replaced", "own.ledp", true, nullptr},
        {"a new file", "new.ledp", false, nullptr},
    };
    for (const auto& c : cases) {
        if (!c.exists)
            continue;
        makeFile(disk.file(c.file), 0644, ::geteuid(), ::getegid());
        if (c.secondName) {
            ASSERT_EQ(::link(native(disk.file(c.file)).constData(),
                             native(disk.file(c.secondName)).constData()),
                      0);
        }
    }
    ASSERT_TRUE(disk.fill()) << "the tmpfs must be full before the saves";
    const std::string entries = entriesOf(disk.file({}));

    // Three blocks where the old content had one, so that the save needs blocks the disk no
    // longer has.
    const QByteArray larger(3 * 4096, '\x07');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = disk.file(c.file);
        EXPECT_EQ(errorOf([&] { SafeFile::write(target, larger); }),
                  QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. No space left on "
                                 "device")
                      .arg(target));
        if (c.exists) {
            EXPECT_TRUE(contentOf(target) == Previous) << "the old content must stay whole";
        }
        if (c.secondName) {
            EXPECT_TRUE(contentOf(disk.file(c.secondName)) == Previous);
        }
        EXPECT_EQ(entriesOf(disk.file({})), entries) << "no file may be left behind";
    }

    // With room again the same save succeeds, so it was the full disk that stopped it.
    ASSERT_TRUE(QFile::remove(disk.file("filler")));
    EXPECT_EQ(errorOf([&] { SafeFile::write(disk.file("linked.ledp"), larger); }), QString());
    EXPECT_TRUE(contentOf(disk.file("other.ledp")) == larger);
}

// The writing calls of a save as a list of what each did to what: the target by its name,
// "temp" for the temporary file, "folder" for the target's folder. A call named in `failing`
// fails with that error number instead of being made.
namespace recorder {

std::vector<std::string> log;
std::map<int, std::string> nameOf;
std::map<std::string, int> failing;

std::string name(int fd)
{
    const auto it = nameOf.find(fd);
    return it == nameOf.end() ? "fd " + std::to_string(fd) : it->second;
}

// Logs the call; returns the error number it is to fail with, or 0.
int record(const std::string& call)
{
    if (log.empty() || log.back() != call) // a write done in pieces counts as one
        log.push_back(call);
    const auto it = failing.find(call);
    return it == failing.end() ? 0 : it->second;
}

const SafeFile::SystemCalls Calls = {
    [](const char* path, int flags, mode_t mode) {
        const std::string what = (flags & O_DIRECTORY)
                                     ? "folder"
                                     : QFileInfo(QFile::decodeName(path)).fileName().toStdString();
        if (const int error = record("open " + what)) {
            errno = error;
            return -1;
        }
        const int fd = SafeFile::realSystemCalls().open(path, flags, mode);
        if (fd >= 0)
            nameOf[fd] = what;
        return fd;
    },
    [](char* pattern, int flags) {
        if (const int error = record("create temp")) {
            errno = error;
            return -1;
        }
        const int fd = SafeFile::realSystemCalls().mkostemp(pattern, flags);
        if (fd >= 0)
            nameOf[fd] = "temp";
        return fd;
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
        if (const int error = record("write " + name(fd))) {
            errno = error;
            return -1;
        }
        return SafeFile::realSystemCalls().write(fd, data, size);
    },
    [](int fd, off_t offset, off_t length) {
        if (const int error = record("reserve " + name(fd)))
            return error;
        return SafeFile::realSystemCalls().posixFallocate(fd, offset, length);
    },
    [](int fd, off_t length) {
        if (const int error = record("truncate " + name(fd))) {
            errno = error;
            return -1;
        }
        return SafeFile::realSystemCalls().ftruncate(fd, length);
    },
    [](int fd) {
        if (const int error = record("fsync " + name(fd))) {
            errno = error;
            return -1;
        }
        return SafeFile::realSystemCalls().fsync(fd);
    },
    [](const char* from, const char* to) {
        const auto fileName = [](const char* path) {
            return QFileInfo(QFile::decodeName(path)).fileName().toStdString();
        };
        const std::string what =
            "rename " +
            (fileName(from).starts_with(".vellmoor-save.") ? std::string("temp") : fileName(from)) +
            " to " + fileName(to);
        if (const int error = record(what)) {
            errno = error;
            return -1;
        }
        return SafeFile::realSystemCalls().rename(from, to);
    },
};

} // namespace recorder

class SafeFileCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        recorder::log.clear();
        recorder::nameOf.clear();
        recorder::failing.clear();
    }
    void TearDown() override { SafeFile::useSystemCalls(nullptr); }

    // Saves through the recorder; returns the error text, empty when the save succeeded.
    QString save(const QString& path, const QByteArray& bytes)
    {
        SafeFile::useSystemCalls(&recorder::Calls);
        const QString error = errorOf([&] { SafeFile::write(path, bytes); });
        SafeFile::useSystemCalls(nullptr);
        return error;
    }
    // Every logged call that changes a file or makes it durable, in order.
    static std::vector<std::string> effects()
    {
        std::vector<std::string> result;
        for (const std::string& call : recorder::log)
            if (!call.starts_with("open ") && !call.starts_with("create "))
                result.push_back(call);
        return result;
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Our own file with the previous content; a second name makes saves write in place.
    void makeOld(const char* name, const char* secondName = nullptr)
    {
        makeFile(file(name), 0644, ::geteuid(), ::getegid());
        if (secondName) {
            ASSERT_EQ(::link(native(file(name)).constData(), native(file(secondName)).constData()),
                      0);
        }
    }

    QTemporaryDir dir;
    // Longer than the previous content, so that writing in place needs more room.
    const QByteArray Longer = QByteArray(700, '\x05');
};

TEST_F(SafeFileCallsTest, EverySaveMakesItsContentDurableBeforeItCountsAndTheNameAfter)
{
    makeOld("replaced.ledp");
    makeOld("linked.ledp", "other.ledp");
    const struct
    {
        const char* name;
        const char* file;
        std::vector<std::string> effects;
    } cases[] = {
        // The temporary file's blocks must be on the disk before the rename makes them the
        // file, and the rename itself must be on the disk before the save counts as done.
        {"a replace",
         "replaced.ledp",
         {"write temp", "fsync temp", "rename temp to replaced.ledp", "fsync folder"}},
        // Room first, so that a full disk stops the save before the old content is touched;
        // the old tail cut only once the new content is written.
        {"a write in place",
         "linked.ledp",
         {"reserve linked.ledp", "write linked.ledp", "truncate linked.ledp", "fsync linked.ledp"}},
        {"a new file",
         "new.ledp",
         {"reserve new.ledp", "write new.ledp", "truncate new.ledp", "fsync new.ledp",
          "fsync folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder::log.clear();
        EXPECT_EQ(save(file(c.file), Longer).toStdString(), "");
        EXPECT_EQ(effects(), c.effects);
        EXPECT_TRUE(contentOf(file(c.file)) == Longer);
    }
}

TEST_F(SafeFileCallsTest, AFailingCallIsReportedAndLeavesTheOldContentWhole)
{
    const struct
    {
        const char* name;
        bool inPlace;
        std::map<std::string, int> failing;
        const char* reason; // empty when the save must succeed
        bool newContent;    // what the file holds afterwards
    } cases[] = {
        {"the temporary file cannot be made durable",
         false,
         {{"fsync temp", EIO}},
         "Input/output error",
         false},
        // The new content is in place by then, but might not survive a crash.
        {"the rename cannot be made durable",
         false,
         {{"fsync folder", EIO}},
         "Input/output error",
         true},
        {"no room for the new content",
         true,
         {{"reserve a.ledp", ENOSPC}},
         "No space left on device",
         false},
        // A file system that cannot reserve gets the room claimed with zeros past its end.
        {"reserving is not supported", true, {{"reserve a.ledp", EOPNOTSUPP}}, "", true},
        {"reserving is not supported and claiming the room fails",
         true,
         {{"reserve a.ledp", EOPNOTSUPP}, {"write a.ledp", ENOSPC}},
         "No space left on device",
         false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::number(index++));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/a.ledp");
        makeFile(target, 0644, ::geteuid(), ::getegid());
        if (c.inPlace) {
            ASSERT_EQ(::link(native(target).constData(), native(folder + "/b.ledp").constData()),
                      0);
        }
        const std::string entries = entriesOf(folder);
        recorder::log.clear();
        recorder::failing = c.failing;

        const QString error = save(target, Longer);
        EXPECT_EQ(error.toStdString(),
                  *c.reason ? QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2")
                                  .arg(target, QLatin1String(c.reason))
                                  .toStdString()
                            : "");
        EXPECT_TRUE(contentOf(target) == (c.newContent ? Longer : Previous))
            << contentOf(target).size() << " bytes";
        EXPECT_EQ(entriesOf(folder), entries) << "no file may be left behind";
    }
}

} // namespace
