// Frames pasted as text from the clipboard. Text that is taken holds only what the
// program's own copy writes, so copying what was taken and pasting it again gives the very
// same frames.
#include "FuzzSupport.h"

#include "FrameClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const std::vector<Frame> frames = FrameClipboard::fromText(data, size);
        FUZZ_CHECK(!frames.empty() && frames.size() <= std::size_t(FrameClipboard::MaxFrames));
        for (const Frame& f : frames) {
            FUZZ_CHECK(f.durationMs >= 1);
            for (auto led : f.cube)
                FUZZ_CHECK(led == 0 || led == 1);
        }
        const QByteArray again = FrameClipboard::toText(frames);
        FUZZ_CHECK(FrameClipboard::fromText(reinterpret_cast<const std::uint8_t*>(again.data()),
                                            static_cast<std::size_t>(again.size())) == frames);
    } catch (const SequenceFormatError&) {
    }
    return 0;
}
