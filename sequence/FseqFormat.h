#pragma once

#include "ChannelMap.h"
#include "SequenceFormat.h"

// FSEQ as xLights and the Falcon Player read it. Reading takes versions 1 and 2,
// uncompressed or in zstd- or zlib-compressed blocks, with or without sparse channel ranges;
// each step's channels go through a channel map (by default channel i + 1 is the LED with
// project-file index i).
//
// Writing: 512 channels per frame (255 lit, 0 dark) at a step time that divides every
// frame's duration, the largest such step up to 255 ms; each frame is repeated to fill its
// duration. Reading: the map's channels of each step (128 or more is lit); equal
// neighbouring steps become one frame with their summed duration, split where it would pass
// 65535 ms.
class FseqFormat : public SequenceFormat
{
public:
    static constexpr int HeaderBytes = 32;
    static constexpr int V1HeaderBytes = 28;
    // An hour of the cube's 512 channels at 10 ms per step fits; the whole file is held in
    // memory.
    static constexpr qint64 MaxBytes = qint64{256} * 1024 * 1024;

    QString shortName() const override { return QStringLiteral("fseq"); }
    QString description() const override;
    bool canRead() const override { return true; }
    bool canWrite() const override { return true; }

    // The step time write() chooses for these durations.
    static int stepTimeMs(const Sequence& sequence);

    // Throw SequenceFormatError with the reason. `uniqueId` fills the header field that
    // players take as the sequence's identity; write() uses the time of writing in µs.
    static Sequence fromBytes(const std::uint8_t* data, std::size_t size);
    // Through a channel map: an LED lights when its channels do (see ChannelMap::Map).
    static Sequence fromBytes(const std::uint8_t* data, std::size_t size,
                              const ChannelMap::Map& map);
    static QByteArray toBytes(const Sequence& sequence, std::uint64_t uniqueId);

protected:
    qint64 maxFileBytes() const override { return MaxBytes; }
    Sequence parse(const std::uint8_t* data, std::size_t size) const override
    {
        return fromBytes(data, size);
    }
    QByteArray encode(const Sequence& sequence) const override;
};
