#include "SafeFile.h"

#include "SafeFileCalls.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace SafeFile {

namespace {

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the result, since a failed close can mean lost data.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

const SystemCalls RealCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](char* pattern, int flags) { return ::mkostemp(pattern, flags); },
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd, off_t offset, off_t length) { return ::posix_fallocate(fd, offset, length); },
    [](int fd, off_t length) { return ::ftruncate(fd, length); },
    [](int fd) { return ::fsync(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
};

const SystemCalls* currentCalls = &RealCalls;

const SystemCalls& sys()
{
    return *currentCalls;
}

// The editor's messages give the system's reason in the user's language, as the system
// itself words it.
QString localReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(Error::Step step, const QString& fullPath, int error)
{
    throw Error(step, fullPath, localReason(error), englishReason(error));
}

[[noreturn]] void failOpen(const QString& fullPath, int error)
{
    fail(Error::Step::Open, fullPath, error);
}

[[noreturn]] void failCreate(const QString& fullPath, int error)
{
    fail(Error::Step::Create, fullPath, error);
}

[[noreturn]] void failWrite(const QString& fullPath, int error)
{
    fail(Error::Step::Write, fullPath, error);
}

[[noreturn]] void failNotRegular(const QString& fullPath, mode_t mode)
{
    if (S_ISDIR(mode))
        failOpen(fullPath, EISDIR);
    const QString reason = QStringLiteral("Not a regular file");
    throw Error(Error::Step::Open, fullPath, reason, reason);
}

// Writes all of `size` bytes; returns 0 or the error number of the failed write.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = sys().write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int writeAll(int fd, const QByteArray& bytes)
{
    return writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Claims the blocks from `from` to `to` by writing zeros there, as glibc's posix_fallocate
// does by itself where the file system cannot reserve; other C libraries report EOPNOTSUPP
// instead. Every byte lies past the old end, so the old content is not touched.
int appendZeros(int fd, off_t from, off_t to)
{
    if (::lseek(fd, from, SEEK_SET) < 0)
        return errno;
    static const QByteArray zeros(64 * 1024, '\0');
    for (off_t at = from; at < to;) {
        const auto size = static_cast<std::size_t>(std::min<off_t>(to - at, zeros.size()));
        if (const int error = writeAll(fd, zeros.constData(), size))
            return error;
        at += static_cast<off_t>(size);
    }
    return ::lseek(fd, 0, SEEK_SET) < 0 ? errno : 0;
}

// Makes sure the file has room for `newSize` bytes before a byte of its old content is
// overwritten, so that a full disk or a quota stops the save while the old content is still
// whole. Returns 0 or the error number, having given back whatever part was claimed.
//
// Only what lies past the old end is asked for: the old content's blocks are the file's
// already, and glibc's emulation for file systems without fallocate (FAT, older NFS) would
// read the blocks inside the file, which a descriptor opened write-only cannot. A copy-on-
// write file system (btrfs) needs new blocks even to overwrite, which no reservation
// promises; a failure there is still reported, as before.
int reserve(int fd, off_t oldSize, off_t newSize)
{
    if (newSize <= oldSize)
        return 0;
    int error = 0;
    do
        error = sys().posixFallocate(fd, oldSize, newSize - oldSize);
    while (error == EINTR);
    if (error == EOPNOTSUPP || error == ENOSYS)
        error = appendZeros(fd, oldSize, newSize);
    if (error != 0)
        // Shrinking needs no space, and the old length is what the old content had.
        sys().ftruncate(fd, oldSize);
    return error;
}

// Makes a rename or a new name in `folder` durable, as fsync does for a file's content.
// Reported when it fails, since the save may then be lost in a crash; a folder we may not
// read cannot be opened for it, and its entry is then as durable as the file system makes
// it on its own.
void syncFolder(const QString& fullPath, QByteArray folder)
{
    if (folder.isEmpty())
        folder = "/";
    Fd fd(sys().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() < 0)
        return;
    if (sys().fsync(fd.get()) != 0 && errno != EINVAL)
        failWrite(fullPath, errno);
}

// The folder part of an absolute name: everything before its last slash.
QByteArray folderOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/'));
}

// Follows symbolic links in the last part of the name, so that a save writes the file a link
// points to (creating it when the link dangles) and the link itself stays as it was.
QByteArray followLinks(QByteArray path, const QString& fullPath)
{
    // The kernel's own limit on links followed in one name.
    constexpr int MaxLinks = 40;
    for (int followed = 0; followed < MaxLinks; ++followed) {
        struct stat info
        {
        };
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n =
            ::readlink(path.constData(), target.data(), static_cast<std::size_t>(target.size()));
        if (n < 0)
            return path; // gone meanwhile: opening it reports what is wrong
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    failCreate(fullPath, ELOOP);
}

void writeInPlace(const QString& fullPath, Fd& fd, off_t oldSize, const QByteArray& bytes)
{
    const auto newSize = static_cast<off_t>(bytes.size());
    if (const int error = reserve(fd.get(), oldSize, newSize))
        failWrite(fullPath, error);
    if (const int error = writeAll(fd.get(), bytes))
        failWrite(fullPath, error);
    // Only once the new content is written, and it must be done: content shorter than the
    // old would keep the old one's tail.
    if (sys().ftruncate(fd.get(), newSize) != 0)
        failWrite(fullPath, errno);
    if (sys().fsync(fd.get()) != 0 && errno != EINVAL)
        failWrite(fullPath, errno);
    if (fd.close() != 0)
        failWrite(fullPath, errno);
}

// A new name is created exclusively, so a failed write can remove what it created and
// nothing else.
void createNew(const QString& fullPath, const QByteArray& native, const QByteArray& bytes)
{
    Fd fd(sys().open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        failCreate(fullPath, errno);
    try {
        writeInPlace(fullPath, fd, 0, bytes);
    } catch (const Error&) {
        ::unlink(native.constData());
        throw;
    }
    syncFolder(fullPath, folderOf(native));
}

// Copies every extended attribute (access control lists, security labels, user tags), so
// that replacing the file changes nothing but its content. Copying, rather than writing in
// place whenever a file has attributes, keeps the safe replacement for the many files that
// carry a label or a tag. Returns false when any of them cannot be read or set (a label the
// security policy will not let us give, an access list on a file we do not own); the
// caller then writes in place, which keeps them all as they are.
bool copyAttributes(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP; // a file system without attributes has none to lose
    QByteArray names(size, Qt::Uninitialized);
    size = ::flistxattr(from, names.data(), static_cast<std::size_t>(names.size()));
    if (size < 0)
        return false;
    names.truncate(size);
    for (qsizetype at = 0; at < names.size(); at += qstrlen(names.constData() + at) + 1) {
        const char* name = names.constData() + at;
        ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            return false;
        QByteArray value(length, Qt::Uninitialized);
        length = ::fgetxattr(from, name, value.data(), static_cast<std::size_t>(value.size()));
        if (length < 0 ||
            ::fsetxattr(to, name, value.constData(), static_cast<std::size_t>(length), 0) != 0)
            return false;
    }
    return true;
}

// Replaces the file with a temporary one written beside it, so that a failure part-way
// (a full disk) leaves the old content whole. Only done when the new file would be the old
// one in all but content: a second hard link would keep the old content under its other
// name, and a file whose owner, group or attributes we cannot give the new one would
// change hands or lose its access rules. Returns false, having changed nothing, when
// replacing is not possible that way, so the caller writes in place.
bool replace(const QString& fullPath, const QByteArray& native, const struct stat& old, int oldFd,
             const QByteArray& bytes)
{
    if (old.st_nlink != 1)
        return false;
    // A short name of its own, so that a target name of any allowed length still leaves
    // room for it; hidden, so that file dialogs do not offer a leftover.
    QByteArray temp = folderOf(native) + "/.vellmoor-save.XXXXXX";
    Fd fd(sys().mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        // A folder we cannot write (or a path that has no room left) still lets us write
        // the file itself; a full disk or a quota does not, so that is reported.
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG)
            return false;
        failCreate(fullPath, errno);
    }
    auto discard = [&] { ::unlink(temp.constData()); };

    struct stat fresh
    {
    };
    const bool sameOwner =
        ::fstat(fd.get(), &fresh) == 0 && fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid;
    // Another user's file would otherwise become ours (and in a sticky folder such as /tmp
    // could not be renamed over at all).
    if ((!sameOwner && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) ||
        !copyAttributes(oldFd, fd.get())
        // Last, since changing the owner clears the set-id bits.
        || ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
        discard();
        return false;
    }

    auto fail = [&](int error) {
        discard();
        failWrite(fullPath, error);
    };
    // The content must be on the disk before the rename makes it the file's: otherwise a
    // crash can leave the name pointing at a file whose blocks were never written.
    if (const int error = writeAll(fd.get(), bytes))
        fail(error);
    if (sys().fsync(fd.get()) != 0 && errno != EINVAL)
        fail(errno);
    if (fd.close() != 0)
        fail(errno);
    if (sys().rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        discard();
        // The old file is untouched; one that cannot be renamed over (a mount point, a
        // rule of the folder) may still be written.
        if (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES)
            return false;
        failCreate(fullPath, error);
    }
    syncFolder(fullPath, folderOf(native));
    return true;
}

} // namespace

namespace {

QString editorText(Error::Step step, const QString& fullPath, const QString& reason)
{
    switch (step) {
    case Error::Step::Open:
        return QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(fullPath, reason);
    case Error::Step::Read:
        return QStringLiteral("Datei %1 kann nicht gelesen werden. %2").arg(fullPath, reason);
    case Error::Step::Create:
        return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(fullPath, reason);
    case Error::Step::Write:
        break;
    }
    return QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(fullPath, reason);
}

} // namespace

Error::Error(Step step, const QString& fullPath, const QString& localReason,
             const QString& englishReason)
    : AppError(editorText(step, fullPath, localReason)), m_step(step), m_fullPath(fullPath),
      m_englishReason(englishReason)
{
}

QString englishReason(int errorNumber)
{
    // strerror follows the locale; the descriptions of the C library's own table do not.
    if (const char* text = ::strerrordesc_np(errorNumber))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown error %1").arg(errorNumber);
}

const SystemCalls& realSystemCalls()
{
    return RealCalls;
}

void useSystemCalls(const SystemCalls* calls)
{
    currentCalls = calls ? calls : &RealCalls;
}

QByteArray readRegular(const QString& path, qint64 limit)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // Non-blocking, so that opening a FIFO without a writer cannot hang the program.
    Fd fd(::open(QFile::encodeName(fullPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        failOpen(fullPath, errno);
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        failOpen(fullPath, errno);
    if (!S_ISREG(info.st_mode))
        failNotRegular(fullPath, info.st_mode);

    // Sized by what the file claims, grown if it turns out longer, never past the limit.
    QByteArray data(std::min<qint64>(limit, std::max<qint64>(info.st_size, 4096)),
                    Qt::Uninitialized);
    qint64 got = 0;
    while (got < limit) {
        if (got == data.size())
            data.resize(std::min<qint64>(limit, data.size() * 2));
        const ssize_t n =
            ::read(fd.get(), data.data() + got, static_cast<std::size_t>(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(Error::Step::Read, fullPath, errno);
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    return data;
}

void write(const QString& path, const QByteArray& bytes)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    const QByteArray native = followLinks(QFile::encodeName(fullPath), fullPath);

    // Opening for writing is also the check that we may change the file at all: a
    // write-protected file stays refused even where its folder would let us replace it.
    // Non-blocking, so that a FIFO without a reader cannot hang the program.
    Fd fd(sys().open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            failCreate(fullPath, errno);
        createNew(fullPath, native, bytes);
        return;
    }
    struct stat existing
    {
    };
    if (::fstat(fd.get(), &existing) != 0)
        failCreate(fullPath, errno);
    if (!S_ISREG(existing.st_mode)) {
        // A device or FIFO takes the bytes as they come; there is nothing to replace.
        if (const int error = writeAll(fd.get(), bytes))
            failWrite(fullPath, error);
        if (fd.close() != 0)
            failWrite(fullPath, errno);
        return;
    }
    if (!replace(fullPath, native, existing, fd.get(), bytes))
        writeInPlace(fullPath, fd, existing.st_size, bytes);
}

} // namespace SafeFile
