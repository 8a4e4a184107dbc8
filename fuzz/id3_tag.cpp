// The ID3v1 block as the audio layer hands it over (128 bytes, or none) and the text the
// music window shows of it.
#include "FuzzSupport.h"

#include "SoundMath.h"


#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::string field(const Id3v1Block& block, std::size_t offset)
{
    std::string text(reinterpret_cast<const char*>(block.data()) + offset, 30);
    return text.substr(0, text.find('\0'));
}

bool hasMarker(const std::uint8_t* tag)
{
    for (int i = 0; i < 3; ++i)
        if ((tag[i] & ~0x20) != "TAG"[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input stands for a stream without a tag (a null block).
    std::unique_ptr<std::uint8_t[]> tag;
    if (size > 0) {
        tag.reset(new std::uint8_t[Id3v1Size]());
        std::memcpy(tag.get(), data, std::min<std::size_t>(size, Id3v1Size));
    }
    Id3v1Block block;
    block.fill(0xee);
    ParseId3v1(reinterpret_cast<const char*>(tag.get()), block);

    if (tag && hasMarker(tag.get()))
        FUZZ_CHECK(std::equal(block.begin(), block.end(), tag.get()));
    else
        FUZZ_CHECK(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }));

    const std::string title = Id3v1Title(block);
    const std::string artist = Id3v1Artist(block);
    FUZZ_CHECK(title == field(block, 3) && artist == field(block, 33));
    const std::string label = Id3v1LabelText(block);
    FUZZ_CHECK(label == title + '\n' + artist);
    return 0;
}
