/*
 * Turns the raw bytes of one cube into a one-frame sequence and the selected frame of a sequence
 * back into those bytes.
 */
#include "LedpFormat.h"

#include "FormatReasons.h"
#include "ProjectFile.h"

#include <QCoreApplication>

#include <algorithm>

QString LedpFormat::description() const
{
    // The editor's own name for the format, so both dialogs list it alike.
    return ProjectFile::DialogFilter.section(QLatin1Char('|'), 0, 0);
}

Sequence LedpFormat::fromBytes(const std::uint8_t* data, std::size_t size)
{
    // Has to come before the copy, which reads CubeBytes bytes whatever the size: a 511-byte file
    // would be read past its end, and a longer one silently cut.
    if (size != CubeBytes)
        throw SequenceFormatError(
            QCoreApplication::translate("LedpFormat", "the file holds %1, not the %2 of a project "
                                                      "file")
                .arg(counted(static_cast<qint64>(size), QStringLiteral("byte"),
                             QStringLiteral("bytes")))
                .arg(CubeBytes));
    Frame frame;
    std::copy_n(data, CubeBytes, frame.cube.begin());
    return Sequence({frame});
}

QByteArray LedpFormat::encode(const Sequence& sequence) const
{
    const CubeBuffer& cube = sequence.selectedFrame().cube;
    return QByteArray(reinterpret_cast<const char*>(cube.data()), CubeBytes);
}
