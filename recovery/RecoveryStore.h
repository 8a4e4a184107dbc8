#pragma once

#include "Sequence.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QLockFile;

// The folder of recovery files: each running program writes its unsaved animation to a file
// named after its process id, beside a lock file it holds for as long as it runs. A file
// whose lock nobody holds belongs to a program that crashed or was killed; that is what a
// start offers back. Two programs at once never touch each other's file.
class RecoveryStore
{
public:
    // A recovery file left by a program that no longer runs. While this object lives its
    // lock is held here, so a second program starting at the same time does not offer it too.
    struct Stale
    {
        QString file;
        QDateTime written;
        std::shared_ptr<QLockFile> lock;
    };

    explicit RecoveryStore(QString folder, qint64 pid);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // AppLocalDataLocation/recovery.
    static QString defaultFolder();
    static QString fileNameFor(qint64 pid);

    const QString& folder() const { return m_folder; }
    QString ownFile() const;
    bool hasOwnFile() const;

    // Writes the animation through the safe file code, replacing this program's last copy
    // whole or not at all; takes the program's lock first. Throws AppError.
    void save(const Sequence& sequence);
    // After a save or a Discard: the copy is no longer needed.
    void removeOwnFile();

    // The files of programs that no longer run, oldest first.
    std::vector<Stale> staleFiles() const;
    // Reads a whole recovery file or throws AppError; nothing half.
    static Sequence read(const Stale& stale);
    // Deletes the file (Discard, or after its content was taken over).
    static void discard(Stale& stale);
    // A damaged file is kept for the user under a new name ("….damaged-<time>") and never
    // offered again; returns that name (empty when even renaming failed).
    static QString setAside(Stale& stale);

private:
    void claim();
    QString lockFileFor(qint64 pid) const;

    QString m_folder;
    qint64 m_pid;
    std::unique_ptr<QLockFile> m_lock;
};
