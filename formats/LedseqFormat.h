#pragma once

#include "SequenceFormat.h"

#include <functional>

// The program's own animation file: "VLSQ", a 16-bit version, a 16-bit zero, a 32-bit
// frame count (1 to 100000); in version 2 then a 16-bit length L (1 to 65535) and L bytes of
// UTF-8, the path of the animation's sound (relative to the file's folder unless no relative
// path leads there); then per frame a 16-bit duration in ms (1 to 65535) and the 512 bytes
// of a project file. Little-endian, nothing after the last frame. Version 1 (no sound) is
// written whenever the animation has no sound.
class LedseqFormat : public SequenceFormat
{
public:
    static constexpr qint64 HeaderBytes = 12;
    static constexpr qint64 RecordBytes = 2 + CubeBytes;
    static constexpr qint64 MaxBytes = HeaderBytes + RecordBytes * Sequence::MaxFrames;
    static constexpr qint64 MaxSoundPathBytes = 65535;
    static constexpr qint64 MaxBytesWithSound = MaxBytes + 2 + MaxSoundPathBytes;

    QString shortName() const override { return QStringLiteral("ledseq"); }
    QString description() const override;
    bool canRead() const override { return true; }
    bool canWrite() const override { return true; }

    // Throws SequenceFormatError with the reason. The sound path is taken and written as it
    // stands; read() and write() turn it from and into the path relative to the file.
    static Sequence fromBytes(const std::uint8_t* data, std::size_t size);
    static QByteArray toBytes(const Sequence& sequence);
    // The same for a strip of frames that is no animation of its own (the clipboard's), so
    // that it need not be copied into one. toBytes takes 1 to Sequence::MaxFrames frames and
    // writes version 1; a version 2 strip is read without its sound.
    static std::vector<Frame> framesFromBytes(const std::uint8_t* data, std::size_t size);
    static QByteArray toBytes(const std::vector<Frame>& frames);
    // Frames picked out of a strip by `frameAt(0)` to `frameAt(count - 1)`.
    static QByteArray toBytes(std::size_t count,
                              const std::function<const Frame&(std::size_t)>& frameAt);

    // The sound's path is stored relative to the file's folder.
    void write(const Sequence& sequence, const QString& path) const override;

protected:
    qint64 maxFileBytes() const override { return MaxBytesWithSound; }
    Sequence parse(const std::uint8_t* data, std::size_t size) const override
    {
        return fromBytes(data, size);
    }
    QByteArray encode(const Sequence& sequence) const override { return toBytes(sequence); }

private:
    static std::vector<Frame> parseAll(const std::uint8_t* data, std::size_t size,
                                       QString* sound);
    static QByteArray encodeFrames(std::size_t count,
                                   const std::function<const Frame&(std::size_t)>& frameAt,
                                   const QByteArray& soundPath);
};
