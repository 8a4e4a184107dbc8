#pragma once

#include "CubeModel.h"

#include <QString>

// A project file is the 512 bytes of a cube buffer, nothing else. Both calls throw AppError
// with the text the user sees; on any failure the buffer (load) or an existing file (save)
// is left as it was.
namespace ProjectFile {

inline const QString DialogFilter = QStringLiteral("LED-Cube-Project|*.ledp");
inline const QString DefaultExt = QStringLiteral("ledp");

// Reads up to 512 bytes from the start of the file into the first bytes of `cube`; a
// shorter file leaves the rest as it was. Folders, FIFOs and devices are refused.
void load(const QString& path, CubeBuffer& cube);

// Writes the 512 bytes as the file's whole content, as safely as SafeFile::write can.
void save(const QString& path, const CubeBuffer& cube);

} // namespace ProjectFile
