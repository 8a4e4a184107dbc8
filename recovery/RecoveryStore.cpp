#include "RecoveryStore.h"

#include "AppError.h"
#include "LedseqFormat.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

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

const QByteArray ContextHeader = "Vellmoor recovery 1";
const QString ContextSuffix = QStringLiteral(".context");

// Percent-encoded: a path may hold any byte but "/" and NUL, line breaks included.
QByteArray encoded(const QString& text)
{
    return QUrl::toPercentEncoding(text, "/");
}

QString decoded(const QByteArray& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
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

QByteArray RecoveryStore::contextToBytes(const Context& context)
{
    return ContextHeader + "\nframe=" + QByteArray::number(context.frame) +
           "\nfile=" + encoded(context.fileName) + "\nsuggested=" + encoded(context.suggestedName) +
           "\n";
}

RecoveryStore::Context RecoveryStore::contextFromBytes(const QByteArray& bytes)
{
    Context context;
    if (bytes.size() > MaxContextBytes)
        return context;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.front() != ContextHeader)
        return context;
    for (const QByteArray& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "frame") {
            bool ok = false;
            const int frame = value.toInt(&ok);
            if (ok && frame >= 0)
                context.frame = frame;
        } else if (key == "file") {
            context.fileName = decoded(value);
        } else if (key == "suggested") {
            context.suggestedName = decoded(value);
        }
    }
    return context;
}

QString RecoveryStore::contextFileOf(const QString& recoveryFile)
{
    QString name = recoveryFile;
    if (name.endsWith(Suffix))
        name.chop(Suffix.size());
    return name + ContextSuffix;
}

void RecoveryStore::save(const Sequence& sequence, const Context& context)
{
    claim();
    // The frames last, so that a copy's time is that of its frames; a context a moment newer
    // than its frames names at worst a frame the reader fits in.
    SafeFile::write(contextFileOf(ownFile()), contextToBytes(context));
    ownFormat().write(sequence, ownFile());
}

void RecoveryStore::save(const Sequence& sequence)
{
    save(sequence, Context());
}

void RecoveryStore::removeOwnFile()
{
    QFile::remove(ownFile());
    QFile::remove(contextFileOf(ownFile()));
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

Sequence RecoveryStore::read(const Stale& stale, Context* context)
{
    Sequence sequence = ownFormat().read(stale.file);
    Context kept;
    // Only a regular file, and a bounded one: a context that cannot be read costs the name
    // and the frame, never the frames.
    try {
        kept =
            contextFromBytes(SafeFile::readRegular(contextFileOf(stale.file), MaxContextBytes + 1));
    } catch (...) {
        kept = Context{};
    }
    sequence.select(std::clamp(kept.frame, 0, sequence.count() - 1));
    if (context)
        *context = kept;
    return sequence;
}

void RecoveryStore::discard(Stale& stale)
{
    QFile::remove(stale.file);
    QFile::remove(contextFileOf(stale.file));
    if (stale.lock)
        stale.lock->unlock();
}

QString RecoveryStore::setAside(Stale& stale)
{
    const QString aside =
        stale.file + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const bool moved = QFile::rename(stale.file, aside);
    QFile::remove(contextFileOf(stale.file));
    if (stale.lock)
        stale.lock->unlock();
    return moved ? aside : QString();
}
