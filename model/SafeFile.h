#pragma once

#include <QByteArray>
#include <QString>

// File access for everything the user opens and saves. Both calls throw AppError with the
// text the user sees, naming the file by its full path.
namespace SafeFile {

// Reads at most `limit` bytes from the start of a regular file. Folders, FIFOs and devices
// are refused, and opening never blocks.
QByteArray readRegular(const QString& path, qint64 limit);

// Writes `bytes` as the whole new content of the file a name (or the symbolic link it is)
// points to; nothing is reported as saved that was not. A regular file is replaced through
// a temporary file beside it, so a failure leaves its old content whole, whenever that
// changes nothing but the content (no second hard link; owner, group, permissions and
// extended attributes carried over); otherwise, as devices and FIFOs are, it is written in
// place. A file we may not write is refused even where its folder would allow replacing it.
void write(const QString& path, const QByteArray& bytes);

} // namespace SafeFile
