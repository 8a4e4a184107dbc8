/*
 * Splits a byte stream without terminators into cube commands, words the replies and prints frames
 * as text. next() works on the front of m_pending and gives at most one command per call; an empty
 * result means that more bytes are needed, and a command cut in two waits there for its rest. The
 * wire orders its axes differently from the editor, and editorOrder() converts between them.
 */
#include "BoardProtocol.h"

#include <algorithm>

namespace cubesim {

namespace {

constexpr std::string_view SetLedWord = "set_led ";
constexpr std::string_view GetXyzWord = "get_xyz";
constexpr std::string_view VersionWord = "version";
constexpr std::string_view Words[] = {SetLedWord, GetXyzWord, VersionWord};

bool isBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// True when `text` starts with `word`, or could still become it with more bytes.
bool couldStart(std::string_view text, std::string_view word)
{
    const std::size_t n = std::min(text.size(), word.size());
    return text.substr(0, n) == word.substr(0, n);
}

} // namespace

// The kind stays at its default, which has to be Malformed for replyFor() to send the error.
std::optional<Command> CommandParser::malformed(std::size_t length, std::string error)
{
    m_pending.erase(0, length);
    Command command;
    command.error = std::move(error);
    return command;
}

std::size_t CommandParser::nextCommandStart() const
{
    const std::string_view text = m_pending;
    // Starting at 1 drops at least one byte, so the same bad start cannot be reported again. `foo
    // version` gives 4, and `xyzge` gives 3 because `ge` may still grow into get_xyz.
    for (std::size_t i = 1; i < text.size(); ++i)
        for (std::string_view word : Words)
            if (couldStart(text.substr(i), word))
                return i;
    return text.size();
}

std::optional<Command> CommandParser::setLed()
{
    const std::string_view digits = std::string_view(m_pending).substr(SetLedWord.size());
    const std::size_t have = std::min<std::size_t>(digits.size(), Leds);
    // Digits are checked before the frame is complete. The bad byte itself stays: `set_led
    // 01get_xyz` loses 10 bytes, and get_xyz is read next.
    for (std::size_t i = 0; i < have; ++i)
        if (digits[i] != '0' && digits[i] != '1')
            return malformed(SetLedWord.size() + i, "bad frame");
    if (have < Leds)
        return std::nullopt;
    Command command;
    command.kind = Command::Kind::SetLed;
    for (int i = 0; i < Leds; ++i)
        command.frame[i] = digits[i] == '1' ? 1 : 0;
    // `digits` looks into m_pending, so this erase must follow the copying.
    m_pending.erase(0, SetLedWord.size() + Leds);
    return command;
}

std::optional<Command> CommandParser::next()
{
    // Clients send no terminators, but a line end typed by hand is harmless.
    const auto firstUsed = std::find_if_not(m_pending.begin(), m_pending.end(), isBlank);
    m_pending.erase(m_pending.begin(), firstUsed);
    if (m_pending.empty())
        return std::nullopt;
    const std::string_view text = m_pending;
    if (text.starts_with(SetLedWord))
        return setLed();
    for (std::string_view word : {GetXyzWord, VersionWord})
        if (text.starts_with(word)) {
            m_pending.erase(0, word.size());
            Command command;
            command.kind = word == GetXyzWord ? Command::Kind::GetXyz : Command::Kind::Version;
            return command;
        }
    // A partial word such as `set_l` waits for more bytes instead of being called unknown.
    for (std::string_view word : Words)
        if (couldStart(text, word))
            return std::nullopt;
    return malformed(nextCommandStart(), "unknown command");
}

std::string replyFor(const Command& command)
{
    switch (command.kind) {
    case Command::Kind::SetLed:
        return std::string(UpdateOkReply);
    case Command::Kind::GetXyz:
        return std::string(SizeReply);
    case Command::Kind::Version:
        return std::string(VersionReply);
    case Command::Kind::Malformed:
        break;
    }
    return "error: " + command.error + "\n";
}

Frame editorOrder(const Frame& wire)
{
    Frame editor{};
    for (int a = 0; a < Edge; ++a)
        for (int b = 0; b < Edge; ++b)
            for (int c = 0; c < Edge; ++c) {
                // `a` counts the editor's rows backwards and `b` is the layer. With an Edge of 4,
                // wire index 6 (a 0, b 1, c 2) lands at 1*16 + 3*4 + 2 = 30.
                const int layer = b;
                const int row = Edge - 1 - a;
                const int column = c;
                editor[layer * Edge * Edge + row * Edge + column] =
                    wire[a * Edge * Edge + b * Edge + c];
            }
    return editor;
}

std::string renderLayers(const Frame& editor)
{
    std::string out;
    // A heading with a one-digit number and its gap takes 11 characters, which lines up with the
    // cells and their 3 spaces when Edge is 8.
    for (int layer = 0; layer < Edge; ++layer)
        out += "Layer " + std::to_string(layer + 1) + (layer + 1 < Edge ? "    " : "\n");
    for (int row = 0; row < Edge; ++row) {
        // Layers stand side by side, so each line of text takes the same row from every layer.
        for (int layer = 0; layer < Edge; ++layer) {
            for (int column = 0; column < Edge; ++column)
                out += editor[layer * Edge * Edge + row * Edge + column] ? '#' : '.';
            out += layer + 1 < Edge ? "   " : "\n";
        }
    }
    return out;
}

} // namespace cubesim
