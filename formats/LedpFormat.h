#pragma once

#include "SequenceFormat.h"

// A project file as a one-frame animation. Reading takes exactly the 512 bytes the editor's
// "Speichern.." writes and gives one frame of the default duration; a file of any other
// length is some other file and refused, whereas the editor's "Öffnen.." takes what there
// is. Writing saves the selected frame (the first of a sequence just read).
class LedpFormat : public SequenceFormat
{
public:
    QString shortName() const override { return QStringLiteral("ledp"); }
    QString description() const override;
    bool canRead() const override { return true; }
    bool canWrite() const override { return true; }

    // Throws SequenceFormatError with the reason.
    static Sequence fromBytes(const std::uint8_t* data, std::size_t size);

protected:
    qint64 maxFileBytes() const override { return CubeBytes; }
    Sequence parse(const std::uint8_t* data, std::size_t size) const override
    {
        return fromBytes(data, size);
    }
    QByteArray encode(const Sequence& sequence) const override;
};
