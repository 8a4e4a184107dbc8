#include "SafeFile.h"

#include "ErrorBox.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

mode_t defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void saveDirectly(const QString& fullPath, const QByteArray& native, const QByteArray& bytes)
{
    Fd fd(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        failCreate(fullPath, errno);
    if (const int error = writeAll(fd.get(), bytes))
        failWrite(fullPath, error);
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
    QFileInfo info(path);
    const QString fullPath = info.absoluteFilePath();
    // Write beside the real file when the name is a link, so the link survives.
    const QString target = info.exists() ? info.canonicalFilePath() : fullPath;
    const QByteArray native = QFile::encodeName(target);

    struct stat existing
    {
    };
    const bool exists = ::stat(native.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        saveDirectly(fullPath, native, bytes);
        return;
    }
    if (exists) {
        // A file we may not write must stay refused, even where the folder would allow
        // replacing it.
        Fd probe(::open(native.constData(), O_WRONLY | O_CLOEXEC));
        if (probe.get() < 0)
            failCreate(fullPath, errno);
    }

    QByteArray temp = native + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        failCreate(fullPath, errno);
    auto discard = [&](int error) {
        ::unlink(temp.constData());
        failWrite(fullPath, error);
    };
    ::fchmod(fd.get(), exists ? (existing.st_mode & 07777) : defaultFileMode());
    if (const int error = writeAll(fd.get(), bytes))
        discard(error);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        discard(errno);
    if (fd.close() != 0)
        discard(errno);
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        failCreate(fullPath, error);
    }
}

} // namespace SafeFile
