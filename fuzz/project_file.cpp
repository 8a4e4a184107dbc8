// Project files as "Öffnen.." loads them: the bytes go to a file on disk and through
// ProjectFile::load, which reads at most the cube's 512 bytes into the first bytes of the
// buffer and leaves the rest as it was.
#include "FuzzSupport.h"

#include "AppError.h"
#include "ProjectFile.h"

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const std::string path = dir.filePath(QStringLiteral("cube.ledp")).toStdString();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }

    // A pattern no file byte is compared against, so a byte written where the file has none
    // shows.
    CubeBuffer cube;
    for (std::size_t i = 0; i < cube.size(); ++i)
        cube[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const CubeBuffer before = cube;
    try {
        ProjectFile::load(QString::fromStdString(path), cube);
    } catch (const AppError&) {
        FUZZ_CHECK(!"a regular file of any size loads");
    }
    const std::size_t loaded = std::min<std::size_t>(size, CubeBytes);
    FUZZ_CHECK(std::equal(data, data + loaded, cube.begin()));
    FUZZ_CHECK(std::equal(before.begin() + static_cast<std::ptrdiff_t>(loaded), before.end(),
                          cube.begin() + static_cast<std::ptrdiff_t>(loaded)));
    return 0;
}
