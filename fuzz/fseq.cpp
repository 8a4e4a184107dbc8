// FSEQ files from other light-show programs. Reading joins equal neighbouring steps, so a
// taken file never gives two equal neighbours unless the first one is as long as a frame can
// be; and what is taken survives being written and read again. Compressed blocks are
// decompressed with a bound, so no input makes the reader hold more than its frames.
#include "FuzzSupport.h"

#include "FseqFormat.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A map the file says it was written with is one a writer could have used.
    if (const std::optional<ChannelMap::Map> stored = FseqFormat::storedMap(data, size))
        FUZZ_CHECK(stored->valid());
    try {
        const Sequence sequence = FseqFormat::fromBytes(data, size);
        const auto& frames = sequence.frames();
        FUZZ_CHECK(!frames.empty());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            FUZZ_CHECK(frames[i].durationMs >= 1);
            if (i > 0 && frames[i].cube == frames[i - 1].cube)
                FUZZ_CHECK(frames[i - 1].durationMs == 65535);
        }
        // Durations that share no larger step make the written file grow with the total
        // time; beyond a few megabytes that measures memory, not the reader.
        std::int64_t totalMs = 0;
        for (const Frame& frame : frames)
            totalMs += frame.durationMs;
        if (totalMs / FseqFormat::stepTimeMs(sequence) * CubeBytes > 8 * 1024 * 1024)
            return 0;
        const QByteArray again = FseqFormat::toBytes(sequence, 1);
        const Sequence reread =
            FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(again.constData()),
                                  static_cast<std::size_t>(again.size()));
        FUZZ_CHECK(reread == sequence);
        // At the players' common 25 ms step, compressed: every step that starts within the
        // animation comes back.
        if (totalMs / 25 * CubeBytes <= 8 * 1024 * 1024) {
            const QByteArray packed = FseqFormat::toBytes(sequence, 1, FseqOptions{.zstd = true});
            const Sequence unpacked =
                FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(packed.constData()),
                                      static_cast<std::size_t>(packed.size()));
            FUZZ_CHECK(unpacked.totalMs() == (totalMs + 24) / 25 * 25);
        }
    } catch (const SequenceFormatError&) {
    }
    // The same bytes through an RGB map that starts past the first universe and snakes.
    try {
        ChannelMap::Map rgb;
        rgb.channelsPerLed = 3;
        rgb.startChannel = 101;
        rgb.setOrderText("fbl-YXz");
        const Sequence sequence = FseqFormat::fromBytes(data, size, rgb);
        FUZZ_CHECK(!sequence.frames().empty());
    } catch (const SequenceFormatError&) {
    }
    return 0;
}
