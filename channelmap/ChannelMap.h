#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the cube's LEDs sit in a peer's channels: the lighting network, .fseq files and the
// converter all go through one description, so a cube wired in any order fits everywhere.
//
// Positions run in the order the data line passes the LEDs (0 first). Cube indices are the
// project file's: layer * 64 + row * 8 + column, layer 0 at the front, row 0 at the top,
// column 0 on the left. In the map's axes x runs left to right (= column), y bottom to top
// (= 7 - row) and z front to back (= layer), so index = z * 64 + (7 - y) * 8 + x.
namespace ChannelMap {

inline constexpr int Edge = 8;
inline constexpr int Leds = Edge * Edge * Edge;
// A channel at or above this lights its LED, in each of an RGB LED's channels alike.
inline constexpr std::uint8_t LitThreshold = 128;
// The highest start channel: a map's channels end within an .fseq's 24-bit channel space
// and well inside what the lighting network's universes can reach.
inline constexpr int MaxStartChannel = 65536;

enum class Axis : std::uint8_t
{
    X,
    Y,
    Z
};

enum class ZigZag : std::uint8_t
{
    None,
    Fastest,
    Middle,
    Both
};

struct Rgb
{
    std::uint8_t r = 255, g = 255, b = 255;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The corner the data line starts in, one bit per axis: set when it starts at the far end
// (right, top, back).
enum CornerBits : std::uint8_t
{
    Right = 1,
    Top = 2,
    Back = 4
};

struct Map
{
    int startChannel = 1;   // 1-based
    int channelsPerLed = 1; // 1, or 3 for RGB nodes
    std::uint8_t corner = Top;
    std::array<Axis, 3> order{Axis::X, Axis::Y, Axis::Z}; // fastest first
    ZigZag zigZag = ZigZag::None;
    Rgb colour; // what a lit RGB LED is sent as

    friend bool operator==(const Map&, const Map&) = default;

    // False for a start channel outside 1..MaxStartChannel, channels per LED other than 1
    // or 3, a corner outside 0..7 or an order that repeats an axis.
    bool valid() const;

    // The LED (cube index) the data line reaches at `position` (0..511); the map must be
    // valid.
    int ledAt(int position) const;
    // For every cube index, its position along the data line.
    std::array<std::uint16_t, Leds> positions() const;

    int channelCount() const { return Leds * channelsPerLed; }
    // The last channel (1-based) the map uses.
    int lastChannel() const { return startChannel - 1 + channelCount(); }

    // Lights the cube from channels, `channels[0]` being channel 1. An LED lights when any of
    // its channels is LitThreshold or more; an LED whose channels are not all within `count`
    // stays dark.
    void receive(const std::uint8_t* channels, std::size_t count, std::uint8_t* cube) const;
    // Writes the cube's LEDs into `channels` (channel 1 at [0]): 255 or 0 for one channel per
    // LED, the colour or 0,0,0 for RGB. Channels outside the map and beyond `count` stay as
    // they are.
    void send(const std::uint8_t* cube, std::uint8_t* channels, std::size_t count) const;

    // "starts front-top-left, x fastest, then y, then z, from channel 1"
    std::string words() const;
    // The order alone in the converter's compact form: the corner as three letters
    // (f/b front/back, b/t bottom/top, l/r left/right), a dash and the axes fastest first,
    // upper case where the axis zig-zags: "ftl-xyz" (today's order), "fbl-YXz".
    std::string orderText() const;
    // Sets corner, order and zig-zag from orderText()'s form; false (leaving the map as it
    // was) for anything else.
    bool setOrderText(const std::string& text);
};

// "front-bottom-left": the corner as words() names it.
std::string cornerText(std::uint8_t corner);

struct Preset
{
    std::string name;
    Map map;
};

// "Vellmoor order", then the orders of a cube built as vertical strings or as horizontal
// layers, each snaking through the cube from every bottom corner.
const std::vector<Preset>& presets();

} // namespace ChannelMap
