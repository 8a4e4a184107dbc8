#pragma once

#include "ChannelMap.h"
#include "SequenceFormat.h"

#include <optional>

// FSEQ as xLights and the Falcon Player read it. Reading takes versions 1 and 2,
// uncompressed or in zstd- or zlib-compressed blocks, with or without sparse channel ranges;
// each step's channels go through a channel map (by default channel i + 1 is the LED with
// project-file index i).
//
// Writing: channels 1 up to the map's last at a chosen step time (25 ms unless told), lit
// LEDs as the map sends them, optionally in zstd-compressed blocks. Reading: the map's
// channels of each step (128 or more is lit); equal neighbouring steps become one frame with
// their summed duration, split where it would pass 65535 ms.
//
// The animation's sound travels in the "mf" (media file) variable header, which players use
// to start the song with the sequence: written when the animation has one, read back as its
// sound path. The channel map travels in a "vm" variable header of our own (players skip it):
// reading a file that has one takes that map unless told otherwise.
// How a file is written (and which channels a read takes).
struct FseqOptions
{
    // ms per step, or FseqFormat::ExactStep.
    int stepMs = 25;
    bool zstd = false;
    ChannelMap::Map map{};
    // Reading: a map the file carries wins over `map`, which then only serves files without
    // one. Off when the user named the map for this read.
    bool mapFromFile = true;

    friend bool operator==(const FseqOptions&, const FseqOptions&) = default;
};

class FseqFormat : public SequenceFormat
{
public:
    // The step that keeps every duration exactly: the largest up to MaxExactStepMs that
    // divides them all.
    static constexpr int ExactStep = 0;
    static constexpr int MaxExactStepMs = 255;
    // The step times offered; 25 ms is the players' common 40 frames per second.
    static constexpr int MinStepMs = 10;
    static constexpr int MaxStepMs = 100;

    FseqFormat() = default;
    explicit FseqFormat(const FseqOptions& options) : options_(options) {}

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
    // With the map the file carries, or the default map when it carries none.
    static Sequence fromBytes(const std::uint8_t* data, std::size_t size);
    // The map written into the file, when it has a readable one; nullopt for a file from
    // another program (or one whose header does not hold together).
    static std::optional<ChannelMap::Map> storedMap(const std::uint8_t* data, std::size_t size);
    // Through this channel map, whatever the file carries: an LED lights when its channels do
    // (see ChannelMap::Map).
    static Sequence fromBytes(const std::uint8_t* data, std::size_t size,
                              const ChannelMap::Map& map);
    // At the exact step, 1 channel per LED in today's order, uncompressed.
    static QByteArray toBytes(const Sequence& sequence, std::uint64_t uniqueId);
    // Each step shows the frame whose time span it starts in, so a frame shorter than a step
    // may show in none: droppedFrames() counts those.
    static QByteArray toBytes(const Sequence& sequence, std::uint64_t uniqueId,
                              const FseqOptions& options);
    static int droppedFrames(const Sequence& sequence, int stepMs);
    // "2 frames shorter than the 25 ms step were left out", or empty when none were.
    static QString droppedFramesNote(const Sequence& sequence, int stepMs);

protected:
    qint64 maxFileBytes() const override { return MaxBytes; }
    Sequence parse(const std::uint8_t* data, std::size_t size) const override;
    QByteArray encode(const Sequence& sequence) const override;

private:
    FseqOptions options_;
};
