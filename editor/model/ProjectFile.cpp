#include "ProjectFile.h"

#include "ErrorBox.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectFile {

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
int writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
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

void saveDirectly(const QString& fullPath, const QByteArray& native, const CubeBuffer& cube)
{
    Fd fd(::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        failCreate(fullPath, errno);
    if (const int error = writeAll(fd.get(), cube.data(), cube.size()))
        failWrite(fullPath, error);
}

} // namespace

void load(const QString& path, CubeBuffer& cube)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // Non-blocking, so that opening a FIFO without a writer cannot hang the program.
    Fd fd(::open(QFile::encodeName(fullPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        failOpen(fullPath, osText(errno));
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        failOpen(fullPath, osText(errno));
    if (!S_ISREG(info.st_mode))
        failOpen(fullPath, notRegularText(info.st_mode));

    CubeBuffer data{};
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw AppError(QStringLiteral("Datei %1 kann nicht gelesen werden. %2")
                               .arg(fullPath, osText(errno)));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    std::copy_n(data.begin(), got, cube.begin());
}

void save(const QString& path, const CubeBuffer& cube)
{
    QFileInfo info(path);
    const QString fullPath = info.absoluteFilePath();
    // Write beside the real file when the name is a link, so the link survives.
    const QString target = info.exists() ? info.canonicalFilePath() : fullPath;
    const QByteArray native = QFile::encodeName(target);

    struct stat existing{};
    const bool exists = ::stat(native.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        saveDirectly(fullPath, native, cube);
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
    if (const int error = writeAll(fd.get(), cube.data(), cube.size()))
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

} // namespace ProjectFile
