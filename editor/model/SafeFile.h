#pragma once

#include <QByteArray>
#include <QString>

// File access for everything the user opens and saves. Both calls throw AppError with the
// text the user sees, naming the file by its full path.
namespace SafeFile {

// Reads at most `limit` bytes from the start of a regular file. Folders, FIFOs and devices
// are refused, and opening never blocks.
QByteArray readRegular(const QString& path, qint64 limit);

// Writes `bytes` as the whole new content of the file, so that a failure never leaves a
// damaged file behind and nothing is reported as saved that was not.
void write(const QString& path, const QByteArray& bytes);

} // namespace SafeFile
