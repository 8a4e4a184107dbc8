// The substitute controller's command stream, handed over in pieces of any size as recv()
// does. Every byte the parser takes off its queue belongs to a command, to blanks between
// commands, or to a malformed stretch that is answered with the error reply; what stays
// queued at the end could still become a command.
#include "FuzzSupport.h"

#include "BoardProtocol.h"

#include <string>
#include <string_view>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

std::size_t leadingBlanks(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && isBlank(text[n]))
        ++n;
    return n;
}

// True when `text` is a beginning of a command that more bytes could complete.
bool couldBecomeCommand(std::string_view text)
{
    if (text.empty())
        return true;
    for (std::string_view word : {"get_xyz", "version"})
        if (text.size() < word.size() && word.starts_with(text))
            return true;
    constexpr std::string_view setLed = "set_led ";
    if (text.size() < setLed.size())
        return setLed.starts_with(text);
    if (!text.starts_with(setLed) || text.size() >= setLed.size() + cubesim::Leds)
        return false;
    return text.substr(setLed.size()).find_first_not_of("01") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using cubesim::Command;
    cubesim::CommandParser parser;
    // The bytes the parser holds, mirrored here so each command's share can be checked.
    std::string queued;
    std::size_t fed = 0;
    std::size_t accounted = 0;

    fuzz::Pieces pieces(data, size, 1024);
    while (!pieces.done()) {
        const auto piece = pieces.next();
        const std::string_view bytes(reinterpret_cast<const char*>(piece.data()), piece.size());
        parser.feed(bytes);
        queued += bytes;
        fed += bytes.size();
        for (;;) {
            const std::size_t before = parser.pending();
            FUZZ_CHECK(before == queued.size());
            const auto command = parser.next();
            const std::size_t taken = before - parser.pending();
            FUZZ_CHECK(parser.pending() <= before);
            const std::string_view used = std::string_view(queued).substr(0, taken);
            const std::size_t blanks = leadingBlanks(used);
            const std::string_view body = used.substr(blanks);
            if (!command) {
                // Only blanks may go without an answer.
                FUZZ_CHECK(body.empty());
                accounted += taken;
                queued.erase(0, taken);
                break;
            }
            const std::string reply = cubesim::replyFor(*command);
            switch (command->kind) {
            case Command::Kind::SetLed:
                FUZZ_CHECK(body.size() == 8 + cubesim::Leds && body.starts_with("set_led "));
                for (int i = 0; i < cubesim::Leds; ++i)
                    FUZZ_CHECK(command->frame[i] == (body[8 + i] == '1' ? 1 : 0));
                FUZZ_CHECK(reply == cubesim::UpdateOkReply);
                break;
            case Command::Kind::GetXyz:
                FUZZ_CHECK(body == "get_xyz" && reply == cubesim::SizeReply);
                break;
            case Command::Kind::Version:
                FUZZ_CHECK(body == "version" && reply == cubesim::VersionReply);
                break;
            case Command::Kind::Malformed:
                // At least one byte goes, or the stream would stall on it for ever.
                FUZZ_CHECK(!body.empty());
                FUZZ_CHECK(reply.starts_with("error: ") && reply.ends_with('\n'));
                break;
            }
            accounted += taken;
            queued.erase(0, taken);
        }
    }
    FUZZ_CHECK(accounted + parser.pending() == fed);
    FUZZ_CHECK(couldBecomeCommand(queued));
    return 0;
}
