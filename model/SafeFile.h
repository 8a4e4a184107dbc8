#pragma once

#include "AppError.h"

#include <QByteArray>
#include <QString>

// File access for everything the user opens and saves. Both calls throw SafeFile::Error,
// whose text is the one the editor's error box shows, naming the file by its full path.
namespace SafeFile {

// A failed read or write. text() is the editor's own wording, with the system's reason in
// the user's language; callers that speak English whatever the language (the animation
// formats, vellmoor-convert) build their message from fullPath() and englishReason().
class Error : public AppError
{
public:
    enum class Step
    {
        Open,
        Read,
        Create,
        Write
    };

    Error(Step step, const QString& fullPath, const QString& localReason,
          const QString& englishReason);

    Step step() const { return m_step; }
    const QString& fullPath() const { return m_fullPath; }
    const QString& englishReason() const { return m_englishReason; }

private:
    Step m_step;
    QString m_fullPath;
    QString m_englishReason;
};

// The system's text for an error number in English, whatever LC_MESSAGES or LANGUAGE say.
QString englishReason(int errorNumber);

// Reads at most `limit` bytes from the start of a regular file. Folders, FIFOs and devices
// are refused, and opening never blocks.
QByteArray readRegular(const QString& path, qint64 limit);

// Writes `bytes` as the whole new content of the file a name (or the symbolic link it is)
// points to; nothing is reported as saved that was not. A regular file is replaced through
// a temporary file beside it, made durable before the rename, so a failure leaves its old
// content whole, whenever that changes nothing but the content (no second hard link; owner,
// group, permissions and extended attributes carried over); otherwise, as devices and FIFOs
// are, it is written in place, after the space for the new content was reserved, so that a
// full disk also leaves the old content whole. A file we may not write is refused even
// where its folder would allow replacing it.
void write(const QString& path, const QByteArray& bytes);

} // namespace SafeFile
