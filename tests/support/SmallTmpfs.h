#pragma once

// A tmpfs of a few pages mounted on a folder of its own, to see what a full disk does to a
// save. Mounting needs root with the right to mount (as the tests have in CI); where that is
// refused, mounted() is false and whyNot() says why, for the test to skip with.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class SmallTmpfs
{
public:
    explicit SmallTmpfs(int kib = 64)
    {
        if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder to mount on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            m_whyNot = QStringLiteral("cannot mount a tmpfs here (%1); the full-disk cases need "
                                      "root with the right to mount")
                           .arg(QString::fromUtf8(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs()
    {
        // Detached, so that a file a failed case left open cannot keep the mount alive; the
        // folder is then empty again for QTemporaryDir to remove.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& whyNot() const { return m_whyNot; }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free block with a file named `name`; true once the disk reports itself full.
    bool fill(const QString& name = QStringLiteral("filler"))
    {
        const int fd = ::open(QFile::encodeName(file(name)).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        int error = 0;
        // Whole blocks first, then single bytes for a block the file system might still split.
        for (const qsizetype size : {block.size(), qsizetype{1}}) {
            for (;;) {
                if (::write(fd, block.constData(), static_cast<std::size_t>(size)) >= 0)
                    continue;
                error = errno;
                if (error != EINTR)
                    break;
            }
        }
        ::close(fd);
        struct statvfs info
        {
        };
        return error == ENOSPC && ::statvfs(QFile::encodeName(file({})).constData(), &info) == 0 &&
               info.f_bavail == 0;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
