#pragma once

// The controller board's side of the cube protocol, in plain C++: commands arrive as a byte
// stream without terminators, possibly split or several in one read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cubesim {

inline constexpr int Edge = 8;
inline constexpr int Leds = Edge * Edge * Edge;
using Frame = std::array<std::uint8_t, Leds>;

struct Command
{
    enum class Kind
    {
        SetLed,
        GetXyz,
        Version,
        Malformed
    };
    Kind kind = Kind::Malformed;
    Frame frame{};     // SetLed: one byte per LED in wire order, 0 or 1
    std::string error; // Malformed: what was wrong
};

class CommandParser
{
public:
    void feed(std::string_view bytes) { m_pending.append(bytes); }
    // The next complete command, or nothing until more bytes arrive.
    std::optional<Command> next();
    std::size_t pending() const { return m_pending.size(); }

private:
    std::optional<Command> malformed(std::size_t length, std::string error);
    std::optional<Command> setLed();
    std::size_t nextCommandStart() const;

    std::string m_pending;
};

// The board's answers, each ended by one line-end character.
inline constexpr std::string_view UpdateOkReply = "update_ok\n";
inline constexpr std::string_view SizeReply = "set_xyz 8 8 8\n";
inline constexpr std::string_view VersionReply = "Vellmoor cubesim 1.0 - substitute controller\n";
std::string replyFor(const Command& command);

// The wire counts the editor's rows from the top, layers in the middle, columns fastest:
// wire position (7 - row)*64 + layer*8 + column. Returns the frame indexed the editor's way,
// layer*64 + row*8 + column.
Frame editorOrder(const Frame& wire);

// Eight layers side by side, rows top to bottom as the editor's grid shows them.
std::string renderLayers(const Frame& editor);

} // namespace cubesim
