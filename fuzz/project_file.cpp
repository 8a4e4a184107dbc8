// Project files as both of the program's readers take them: the bytes go to a file on disk.
// "Öffnen.." (ProjectFile::load) reads at most the cube's 512 bytes into the first bytes of
// the buffer and leaves the rest as it was; the animation window and vellmoor-convert
// (LedpFormat) take a file of exactly 512 bytes as one frame and refuse any other.
#include "FuzzSupport.h"

#include "AppError.h"
#include "LedpFormat.h"
#include "ProjectFile.h"

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("cube.ledp"));
    {
        std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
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
        ProjectFile::load(file, cube);
    } catch (const AppError&) {
        FUZZ_CHECK(!"a regular file of any size loads");
    }
    const std::size_t loaded = std::min<std::size_t>(size, CubeBytes);
    FUZZ_CHECK(std::equal(data, data + loaded, cube.begin()));
    FUZZ_CHECK(std::equal(before.begin() + static_cast<std::ptrdiff_t>(loaded), before.end(),
                          cube.begin() + static_cast<std::ptrdiff_t>(loaded)));

    static const LedpFormat ledp;
    try {
        const Sequence sequence = ledp.read(file);
        FUZZ_CHECK(size == CubeBytes);
        FUZZ_CHECK(sequence.count() == 1);
        FUZZ_CHECK(std::equal(data, data + size, sequence.frame(0).cube.begin()));
    } catch (const AppError&) {
        FUZZ_CHECK(size != CubeBytes);
    }
    return 0;
}
