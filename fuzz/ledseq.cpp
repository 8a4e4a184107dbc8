// The program's own animation files. The format has exactly one spelling of each animation,
// so a file that is taken must come back byte for byte when written again.
#include "FuzzSupport.h"

#include "LedseqFormat.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const Sequence sequence = LedseqFormat::fromBytes(data, size);
        const QByteArray again = LedseqFormat::toBytes(sequence);
        FUZZ_CHECK(static_cast<std::size_t>(again.size()) == size);
        FUZZ_CHECK(std::equal(data, data + size, again.constData(),
                              [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
    } catch (const SequenceFormatError&) {
    }
    return 0;
}
