#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The text effect's own 8 x 8 font: printable ASCII and ÄÖÜäöüß€°. Capitals stand in rows
// 0..6 (row 0 at the top), descenders reach row 7; each glyph is as wide as its drawing.
namespace effects::font {

inline constexpr int Height = 8;

struct Glyph
{
    // rows[r], bit c: column c (from the left) of row r (from the top) is lit.
    std::array<std::uint8_t, Height> rows{};
    int width = 0;
};

// nullptr for a character the font lacks.
const Glyph* glyph(char32_t c);
// The characters the font covers, in code order.
std::vector<char32_t> characters();
// Empty when the font covers every character of `text`; otherwise names the first it lacks.
QString missingCharacter(const QString& text);
// The text as a strip of columns, left to right: each glyph's columns and one dark column after
// it. Bit r of a column is row r from the top. Characters the font lacks are left out.
std::vector<std::uint8_t> columns(const QString& text);

} // namespace effects::font
