#include "RecoveryStore.h"

#include "AppError.h"
#include "LedseqFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString Prefix = QStringLiteral("animation-");
const QString Suffix = QStringLiteral(".ledseq");

// A lock is held by its program as long as that runs, however old the file: the age alone
// must never make another start take a running program's work.
std::unique_ptr<QLockFile> lockFile(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

const SequenceFormat& ownFormat()
{
    return *SequenceFormats::byShortName(QStringLiteral("ledseq"));
}

} // namespace

RecoveryStore::RecoveryStore(QString folder, qint64 pid) : m_folder(std::move(folder)), m_pid(pid)
{
}

RecoveryStore::~RecoveryStore() = default;

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/recovery");
}

QString RecoveryStore::fileNameFor(qint64 pid)
{
    return Prefix + QString::number(pid) + Suffix;
}

QString RecoveryStore::ownFile() const
{
    return QDir(m_folder).filePath(fileNameFor(m_pid));
}

QString RecoveryStore::lockFileFor(qint64 pid) const
{
    return QDir(m_folder).filePath(Prefix + QString::number(pid) + QStringLiteral(".lock"));
}

bool RecoveryStore::hasOwnFile() const
{
    return QFileInfo::exists(ownFile());
}

void RecoveryStore::claim()
{
    if (m_lock && m_lock->isLocked())
        return;
    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("Cannot create the recovery folder %1.").arg(m_folder));
    m_lock = lockFile(lockFileFor(m_pid));
    if (m_lock->tryLock(0))
        return;
    // A lock naming this process id that this process did not take was left by an earlier
    // program with the same id, which is therefore gone.
    qint64 holder = 0;
    QString host, app;
    if (m_lock->getLockInfo(&holder, &host, &app) && holder == m_pid &&
        m_lock->removeStaleLockFile() && m_lock->tryLock(0))
        return;
    throw AppError(QStringLiteral("Cannot lock the recovery file %1.").arg(ownFile()));
}

void RecoveryStore::save(const Sequence& sequence)
{
    claim();
    ownFormat().write(sequence, ownFile());
}

void RecoveryStore::removeOwnFile()
{
    QFile::remove(ownFile());
}

std::vector<RecoveryStore::Stale> RecoveryStore::staleFiles() const
{
    static const QRegularExpression name(QStringLiteral("^animation-([0-9]{1,18})\\.ledseq$"));
    std::vector<Stale> found;
    const QDir dir(m_folder);
    for (const QFileInfo& info :
         dir.entryInfoList({Prefix + QStringLiteral("*") + Suffix}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = name.match(info.fileName());
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const bool ours = pid == m_pid;
        if (ours && m_lock && m_lock->isLocked())
            continue;
        std::shared_ptr<QLockFile> lock = lockFile(lockFileFor(pid));
        if (!lock->tryLock(0)) {
            // Our own id before we took it: an earlier program that had the same id.
            if (!ours || !lock->removeStaleLockFile() || !lock->tryLock(0))
                continue;
        }
        found.push_back({info.absoluteFilePath(), info.lastModified(), std::move(lock)});
    }
    std::sort(found.begin(), found.end(),
              [](const Stale& a, const Stale& b) { return a.written < b.written; });
    return found;
}

Sequence RecoveryStore::read(const Stale& stale)
{
    return ownFormat().read(stale.file);
}

void RecoveryStore::discard(Stale& stale)
{
    QFile::remove(stale.file);
    if (stale.lock)
        stale.lock->unlock();
}

QString RecoveryStore::setAside(Stale& stale)
{
    const QString aside =
        stale.file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const bool moved = QFile::rename(stale.file, aside);
    if (stale.lock)
        stale.lock->unlock();
    return moved ? aside : QString();
}
