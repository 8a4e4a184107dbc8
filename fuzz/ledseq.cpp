// The program's own animation files. Versions 1 and 2 have exactly one spelling of each
// animation, so a file of theirs that is taken must come back byte for byte when written
// again; a file of sections may carry sections this version skips, or hold the known ones in
// another order, so what it reads must survive being written and read again unchanged.
#include "FuzzSupport.h"

#include "LedseqFormat.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const Sequence sequence = LedseqFormat::fromBytes(data, size);
        const QByteArray again = LedseqFormat::toBytes(sequence);
        if (data[4] != 3) {
            FUZZ_CHECK(static_cast<std::size_t>(again.size()) == size);
            FUZZ_CHECK(std::equal(data, data + size, again.constData(),
                                  [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
            return 0;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(again.constData());
        const Sequence back =
            LedseqFormat::fromBytes(bytes, static_cast<std::size_t>(again.size()));
        FUZZ_CHECK(back == sequence);
        FUZZ_CHECK(LedseqFormat::toBytes(back) == again);
    } catch (const SequenceFormatError&) {
    }
    return 0;
}
