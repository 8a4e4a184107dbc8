#pragma once

#include "SequenceFormat.h"

#include <functional>

// The program's own animation file, little-endian throughout: "VLSQ", a 16-bit version, a
// 16-bit zero, a 32-bit frame count (1 to 100000).
// Version 1: then per frame a 16-bit duration in ms (1 to 65535) and the 512 bytes of a
// project file, nothing after the last frame.
// Version 2: between the header and the frames a 16-bit length L (1 to 65535) and L bytes of
// UTF-8, the path of the animation's sound (relative to the file's folder unless no relative
// path leads there).
// Version 3: after the header nothing but sections up to the file's end, each a 4-byte tag, a
// 32-bit length N and N bytes of body:
//   "SONG" the sound's path as version 2 keeps it, without the 16-bit length;
//   "BEAT" the beat grid the user corrected: a 32-bit count (1 to MaxBeats) and as many 64-bit
//          beat times in microseconds from the song's start, ascending;
//   "MARK" the markers: a 32-bit count (1 to MaxMarkers), then per marker a 64-bit time in ms
//          (ascending, each at most one) and a 16-bit length (1 to MaxMarkerNameBytes) with
//          that many bytes of UTF-8, its name;
//   "FRMS" the frames, as version 1 has them after its header (required).
// Each known section at most once, in any order; a section of another tag is skipped, so a
// later version may add some. Written only for an animation with a corrected grid or
// markers; version 1 whenever the animation has nothing but frames, version 2 with a sound.
class LedseqFormat : public SequenceFormat
{
public:
    static constexpr qint64 HeaderBytes = 12;
    static constexpr qint64 RecordBytes = 2 + CubeBytes;
    static constexpr qint64 MaxBytes = HeaderBytes + RecordBytes * Sequence::MaxFrames;
    static constexpr qint64 MaxSoundPathBytes = 65535;
    static constexpr qint64 MaxBytesWithSound = MaxBytes + 2 + MaxSoundPathBytes;
    static constexpr qint64 SectionHeaderBytes = 8;
    static constexpr std::uint32_t MaxBeats = 1000000;
    static constexpr std::uint32_t MaxMarkers = 10000;
    static constexpr qint64 MaxMarkerNameBytes = 1000;
    // A song lasts no longer than the longest animation.
    static constexpr std::int64_t MaxTimeMs = std::int64_t{Sequence::MaxFrames} * 65535;
    // Room for sections a later version adds, which this one skips.
    static constexpr qint64 LaterSectionBytes = qint64{16} << 20;
    static constexpr qint64 MaxBytesTagged =
        MaxBytesWithSound + 4 * SectionHeaderBytes + 4 + 8 * qint64{MaxBeats} + 4 +
        qint64{MaxMarkers} * (8 + 2 + MaxMarkerNameBytes) + LaterSectionBytes;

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
    qint64 maxFileBytes() const override { return MaxBytesTagged; }
    Sequence parse(const std::uint8_t* data, std::size_t size) const override
    {
        return fromBytes(data, size);
    }
    QByteArray encode(const Sequence& sequence) const override { return toBytes(sequence); }

private:
    // What a file holds besides its frames.
    struct Extras
    {
        QString sound;
        std::vector<double> beatGrid;
        std::vector<Marker> markers;
    };
    static std::vector<Frame> parseAll(const std::uint8_t* data, std::size_t size, Extras* extras);
    static std::vector<Frame> parseFrames(const std::uint8_t* data, qint64 length,
                                          std::uint32_t count);
    static void parseSections(const std::uint8_t* data, qint64 length, std::uint32_t count,
                              std::vector<Frame>& frames, Extras* extras);
    static QByteArray encodeTagged(const Sequence& sequence, const QByteArray& soundPath);
    static QByteArray encodeFrames(std::size_t count,
                                   const std::function<const Frame&(std::size_t)>& frameAt,
                                   const QByteArray& soundPath);
};
