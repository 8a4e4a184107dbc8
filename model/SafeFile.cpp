#include "SafeFile.h"

#include "AppError.h"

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

QString osText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failOpen(const QString& fullPath, const QString& why)
{
    throw AppError(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2").arg(fullPath, why));
}

[[noreturn]] void failCreate(const QString& fullPath, int error)
{
    throw AppError(
        QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(fullPath, osText(error)));
}

[[noreturn]] void failWrite(const QString& fullPath, int error)
{
    throw AppError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2")
                       .arg(fullPath, osText(error)));
}

QString notRegularText(mode_t mode)
{
    if (S_ISDIR(mode))
        return osText(EISDIR);
    return QStringLiteral("Not a regular file");
}

// Writes all of `data`; returns 0 or the error number of the failed write.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    auto size = static_cast<std::size_t>(bytes.size());
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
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

void writeInPlace(const QString& fullPath, Fd& fd, const QByteArray& bytes)
{
    if (::ftruncate(fd.get(), 0) != 0)
        failWrite(fullPath, errno);
    if (const int error = writeAll(fd.get(), bytes))
        failWrite(fullPath, error);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        failWrite(fullPath, errno);
    if (fd.close() != 0)
        failWrite(fullPath, errno);
}

// A new name is created exclusively, so a failed write can remove what it created and
// nothing else.
void createNew(const QString& fullPath, const QByteArray& native, const QByteArray& bytes)
{
    Fd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        failCreate(fullPath, errno);
    try {
        writeInPlace(fullPath, fd, bytes);
    } catch (const AppError&) {
        ::unlink(native.constData());
        throw;
    }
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
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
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
    if (const int error = writeAll(fd.get(), bytes))
        fail(error);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail(errno);
    if (fd.close() != 0)
        fail(errno);
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        discard();
        // The old file is untouched; one that cannot be renamed over (a mount point, a
        // rule of the folder) may still be written.
        if (error == EBUSY || error == EXDEV || error == EPERM || error == EACCES)
            return false;
        failCreate(fullPath, error);
    }
    return true;
}

} // namespace

QByteArray readRegular(const QString& path, qint64 limit)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // Non-blocking, so that opening a FIFO without a writer cannot hang the program.
    Fd fd(::open(QFile::encodeName(fullPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        failOpen(fullPath, osText(errno));
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        failOpen(fullPath, osText(errno));
    if (!S_ISREG(info.st_mode))
        failOpen(fullPath, notRegularText(info.st_mode));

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
            throw AppError(QStringLiteral("Datei %1 kann nicht gelesen werden. %2")
                               .arg(fullPath, osText(errno)));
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
    Fd fd(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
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
        writeInPlace(fullPath, fd, bytes);
}

} // namespace SafeFile
