/*
 * Translates between a position along a cube's data line and the LED's index in the cube, and
 * moves whole pictures to and from a peer's channels on that basis. All the geometry sits in
 * ledAt; positions, receive and send walk the 512 positions through it, so they agree on the
 * wiring. The order also has a compact text form that can be written and parsed back, and a longer
 * wording for people. Apart from valid and setOrderText, which do the checking, the code expects a
 * map that is already valid.
 */
#include "ChannelMap.h"

#include <algorithm>

namespace ChannelMap {

namespace {

// Indexed by the axis number, so the letters must stay in the order of the Axis values;
// setOrderText relies on the same order when it subtracts 'x'.
constexpr const char* AxisNames = "xyz";

int axisIndex(Axis axis)
{
    return static_cast<int>(axis);
}

// Depth, height, side, the same sequence as the letters of orderText. Corner 0 gives
// "front-bottom-left" and Top | Back gives "back-top-left".
std::string cornerWords(std::uint8_t corner)
{
    std::string out = (corner & Back) ? "back-" : "front-";
    out += (corner & Top) ? "top-" : "bottom-";
    out += (corner & Right) ? "right" : "left";
    return out;
}

bool zigZagsFastest(ZigZag z)
{
    return z == ZigZag::Fastest || z == ZigZag::Both;
}

bool zigZagsMiddle(ZigZag z)
{
    return z == ZigZag::Middle || z == ZigZag::Both;
}

} // namespace

bool Map::valid() const
{
    if (startChannel < 1 || startChannel > MaxStartChannel)
        return false;
    if (channelsPerLed != 1 && channelsPerLed != 3)
        return false;
    if (corner > 7)
        return false;
    // An enum class can hold any value of its underlying type, so a cast number such as 3 is
    // possible; ledAt would use it to index past its three coordinates.
    for (Axis a : order)
        if (axisIndex(a) > 2)
            return false;
    // Three different values within 0..2 mean each axis occurs once, so ledAt sets every
    // coordinate.
    return order[0] != order[1] && order[0] != order[2] && order[1] != order[2];
}

// Splits the position into three base-8 digits, turns them back where the line snakes, assigns
// them to axes and mirrors them for the corner. In the default map position 8 has digits 0, 1, 0;
// the top corner turns y = 1 into 6, which is row 1, index 8. With the fastest axis zig-zagging,
// the same position gives x = 7 and index 15, right below position 7.
int Map::ledAt(int position) const
{
    int fast = position % Edge;
    int middle = position / Edge % Edge;
    const int slow = position / (Edge * Edge);
    // Steps count along the line before mirroring: the fastest axis turns back after every
    // odd line it has run, whichever way the middle axis goes, so a snake stays continuous.
    if (zigZagsFastest(zigZag) && middle % 2 == 1)
        fast = Edge - 1 - fast;
    // Must follow the turn of the fastest axis, which needs the unmirrored count. With both
    // zig-zagging, positions 63 and 64 then share fast 0 and middle 7 and differ by one step of
    // the slowest axis.
    if (zigZagsMiddle(zigZag) && slow % 2 == 1)
        middle = Edge - 1 - middle;
    int coord[3] = {};
    coord[axisIndex(order[0])] = fast;
    coord[axisIndex(order[1])] = middle;
    // Listed by axis (x, y, z) and not by speed, so the mirroring has to come after the digits are
    // assigned to their axes.
    coord[axisIndex(order[2])] = slow;
    // The line runs away from its first corner along every axis.
    const std::uint8_t farEnd[3] = {Right, Top, Back};
    for (int a = 0; a < 3; ++a)
        if (corner & farEnd[a])
            coord[a] = Edge - 1 - coord[a];
    // y counts from the bottom and rows from the top, hence the reversal of the middle term.
    return coord[2] * Edge * Edge + (Edge - 1 - coord[1]) * Edge + coord[0];
}

// The inverse of ledAt. A valid map reaches every LED exactly once, so every entry gets written.
std::array<std::uint16_t, Leds> Map::positions() const
{
    std::array<std::uint16_t, Leds> out{};
    for (int p = 0; p < Leds; ++p)
        out[static_cast<std::size_t>(ledAt(p))] = static_cast<std::uint16_t>(p);
    return out;
}

// Overwrites all 512 cube bytes with 0 or 1, so nothing of the previous picture remains. With
// start channel 4 and RGB, position 2 reads channels[9] to channels[11], which are channels 10 to
// 12.
void Map::receive(const std::uint8_t* channels, std::size_t count, std::uint8_t* cube) const
{
    const auto width = static_cast<std::size_t>(channelsPerLed);
    for (int p = 0; p < Leds; ++p) {
        const std::size_t first =
            static_cast<std::size_t>(startChannel - 1) + static_cast<std::size_t>(p) * width;
        bool lit = false;
        if (first + width <= count)
            for (std::size_t c = 0; c < width; ++c)
                lit = lit || channels[first + c] >= LitThreshold;
        cube[ledAt(p)] = lit ? 1 : 0;
    }
}

// Unlike receive, which ignores an incomplete RGB group, this writes as much of it as fits: with 4
// channels from start 1, the second LED still gets its red.
void Map::send(const std::uint8_t* cube, std::uint8_t* channels, std::size_t count) const
{
    const auto width = static_cast<std::size_t>(channelsPerLed);
    for (int p = 0; p < Leds; ++p) {
        const std::size_t first =
            static_cast<std::size_t>(startChannel - 1) + static_cast<std::size_t>(p) * width;
        const bool lit = cube[ledAt(p)] != 0;
        // A single channel carries on or off alone; the map's colour plays no part.
        if (width == 1) {
            if (first < count)
                channels[first] = lit ? 255 : 0;
            continue;
        }
        const std::uint8_t rgb[3] = {colour.r, colour.g, colour.b};
        for (std::size_t c = 0; c < 3 && first + c < count; ++c)
            channels[first + c] = lit ? rgb[c] : 0;
    }
}

std::string Map::words() const
{
    std::string out = "starts " + cornerWords(corner) + ", ";
    out += AxisNames[axisIndex(order[0])];
    out += " fastest, then ";
    out += AxisNames[axisIndex(order[1])];
    out += ", then ";
    out += AxisNames[axisIndex(order[2])];
    // The slowest axis is never named here, as no ZigZag value stands for it.
    if (zigZag != ZigZag::None) {
        out += ", zig-zag on ";
        if (zigZagsFastest(zigZag))
            out += AxisNames[axisIndex(order[0])];
        if (zigZag == ZigZag::Both)
            out += " and ";
        if (zigZagsMiddle(zigZag))
            out += AxisNames[axisIndex(order[1])];
    }
    out += channelsPerLed == 3 ? ", RGB from channel " : ", from channel ";
    out += std::to_string(startChannel);
    return out;
}

// Covers corner, axes and zig-zag only. Start channel, channels per LED and colour are not in the
// text and have to be kept separately.
std::string Map::orderText() const
{
    std::string out;
    out += (corner & Back) ? 'b' : 'f';
    out += (corner & Top) ? 't' : 'b';
    out += (corner & Right) ? 'r' : 'l';
    out += '-';
    for (int i = 0; i < 3; ++i) {
        char name = AxisNames[axisIndex(order[static_cast<std::size_t>(i)])];
        if ((i == 0 && zigZagsFastest(zigZag)) || (i == 1 && zigZagsMiddle(zigZag)))
            name = static_cast<char>(name - 'a' + 'A');
        out += name;
    }
    return out;
}

// Works on locals and a copy, so a refusal at any point leaves the map untouched. "fbl-YXz" gives
// corner 0, the order Y, X, Z and ZigZag::Both.
bool Map::setOrderText(const std::string& text)
{
    if (text.size() != 7 || text[3] != '-')
        return false;
    // The place decides what a letter means: 'b' is back in the first place but bottom in the
    // second.
    std::uint8_t newCorner = 0;
    if (text[0] == 'b')
        newCorner |= Back;
    else if (text[0] != 'f')
        return false;
    if (text[1] == 't')
        newCorner |= Top;
    else if (text[1] != 'b')
        return false;
    if (text[2] == 'r')
        newCorner |= Right;
    else if (text[2] != 'l')
        return false;
    std::array<Axis, 3> newOrder{};
    bool upper[3] = {};
    for (int i = 0; i < 3; ++i) {
        const char c = text[static_cast<std::size_t>(4 + i)];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        upper[i] = c != lower;
        if (lower < 'x' || lower > 'z')
            return false;
        newOrder[static_cast<std::size_t>(i)] = static_cast<Axis>(lower - 'x');
    }
    // The slowest axis has nothing to turn back into.
    if (upper[2])
        return false;
    // A repeated axis, as in "ftl-xxz", gets this far and is caught by valid(). That checks the
    // whole map, so a map whose start channel or channels per LED is out of range refuses every
    // order.
    Map changed = *this;
    changed.corner = newCorner;
    changed.order = newOrder;
    changed.zigZag = upper[0] ? (upper[1] ? ZigZag::Both : ZigZag::Fastest)
                              : (upper[1] ? ZigZag::Middle : ZigZag::None);
    if (!changed.valid())
        return false;
    *this = changed;
    return true;
}

std::string cornerText(std::uint8_t corner)
{
    return cornerWords(corner);
}

const std::vector<Preset>& presets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // usable.
    static const std::vector<Preset> list = [] {
        std::vector<Preset> out{{"Vellmoor order", Map{}}};
        const std::uint8_t bottomCorners[] = {0, Right, Back, Back | Right};
        for (std::uint8_t c : bottomCorners) {
            Map strings;
            strings.corner = c;
            // From corner 0 this is the order "fbl-YXz": up one column, down the next, then on to
            // the next layer in depth.
            strings.order = {Axis::Y, Axis::X, Axis::Z};
            strings.zigZag = ZigZag::Both;
            out.push_back({"Vertical strings from " + cornerWords(c), strings});
        }
        for (std::uint8_t c : bottomCorners) {
            Map layers;
            layers.corner = c;
            // From corner 0 this is "fbl-XZy": rows that snake from front to back, with each
            // finished layer followed by the one above.
            layers.order = {Axis::X, Axis::Z, Axis::Y};
            layers.zigZag = ZigZag::Both;
            out.push_back({"Horizontal layers from " + cornerWords(c), layers});
        }
        return out;
    }();
    return list;
}

} // namespace ChannelMap
