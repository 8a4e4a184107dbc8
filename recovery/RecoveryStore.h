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

    // What a copy keeps beside the frames, in a small file of its own next to them
    // ("animation-PID.context"), so the copy itself stays a plain .ledseq and a copy from
    // before has none: the animation's file (empty while untitled), the name a save would
    // suggest for an animation opened from another format, and the current frame.
    struct Context
    {
        QString fileName;
        QString suggestedName;
        int frame = 0;
        bool operator==(const Context&) const = default;
    };
    static constexpr qint64 MaxContextBytes = 64 * 1024;
    static QByteArray contextToBytes(const Context& context);
    // Never throws: whatever cannot be read is left at its default, a frame number as it
    // stands (the reader fits it to the animation).
    static Context contextFromBytes(const QByteArray& bytes);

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
    void save(const Sequence& sequence, const Context& context);
    void save(const Sequence& sequence);
    // After a save or a Discard: the copy is no longer needed.
    void removeOwnFile();

    // The files of programs that no longer run, oldest first.
    std::vector<Stale> staleFiles() const;
    // Reads a whole recovery file or throws AppError; nothing half. The current frame is the
    // one the copy names; `context`, when given, gets the rest of what it keeps.
    static Sequence read(const Stale& stale, Context* context = nullptr);
    static QString contextFileOf(const QString& recoveryFile);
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
