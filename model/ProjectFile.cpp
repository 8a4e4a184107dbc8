#include "ProjectFile.h"

#include "SafeFile.h"

#include <algorithm>

namespace ProjectFile {

void load(const QString& path, CubeBuffer& cube)
{
    const QByteArray data = SafeFile::readRegular(path, CubeBytes);
    std::copy(data.begin(), data.end(), cube.begin());
}

void save(const QString& path, const CubeBuffer& cube)
{
    SafeFile::write(path, QByteArray(reinterpret_cast<const char*>(cube.data()),
                                     static_cast<qsizetype>(cube.size())));
}

} // namespace ProjectFile
