/*
 * Turns an animation into the text of a C header that firmware can compile in, holding a frame
 * count, a table of frame durations and a table of LED bits packed one row to a byte. The name is
 * checked first, since it becomes part of each identifier, and a bad one throws before any text is
 * made. The text is then appended front to back into one byte array, and nothing is kept between
 * calls.
 */
#include "CHeaderFormat.h"

#include <QCoreApplication>

#include <QRegularExpression>
#include <QString>

namespace {

constexpr int RowsPerFrame = CubeEdge * CubeEdge;

// The values pass through C varargs, so each must match its specifier exactly; hence the long long
// cast and the constData() calls at the callers.
void appendFormatted(QByteArray& out, const char* format, auto... values)
{
    out.append(QString::asprintf(format, values...).toLatin1());
}

// Called 64 times per frame, so without the cost of formatting.
void appendHexByte(QByteArray& out, unsigned value)
{
    // The value must be at most 255, or the high digit's index runs past the table. 0xA5 picks
    // digits 10 and 5, giving "0xA5,".
    static constexpr char Digits[] = "0123456789ABCDEF";
    const char text[] = {'0', 'x', Digits[value >> 4], Digits[value & 15], ','};
    out.append(text, sizeof text);
}

} // namespace

QString CHeaderFormat::description() const
{
    return QCoreApplication::translate("CHeaderFormat", "C header for firmware");
}

bool CHeaderFormat::validName(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    // Names with two leading underscores belong to the compiler.
    return identifier.match(name).hasMatch() && !name.startsWith(QStringLiteral("__"));
}

QByteArray CHeaderFormat::toBytes(const Sequence& sequence, const CHeaderOptions& options)
{
    if (!validName(options.name))
        throw SequenceFormatError(
            QCoreApplication::translate("CHeaderFormat",
                                        "\"%1\" cannot name C arrays: it needs letters, digits "
                                        "and underscores, not starting with a digit or \"__\"")
                .arg(options.name));
    // Keeps the name's own case; only the macros are upper-cased. A valid name is ASCII, so
    // Latin-1 loses nothing.
    const QByteArray lower = options.name.toLatin1();
    const QByteArray upper = options.name.toUpper().toLatin1();
    const char* progmem = options.progmem ? " PROGMEM" : "";
    QByteArray out;
    // Only an estimate to save reallocations; the array still grows if the text is longer.
    out.reserve(1024 + sequence.count() * (8 + RowsPerFrame * 6 + 32));
    appendFormatted(out,
                    "/* Vellmoor animation: %d frame%s, %lld ms in all.\n"
                    "   %s_frames[frame][8 * layer + row] holds the row's LEDs, bit %s set\n"
                    "   when column c is lit; layers, rows and columns count as in a .ledp\n"
                    "   project file.%s */\n",
                    sequence.count(), sequence.count() == 1 ? "" : "s",
                    static_cast<long long>(sequence.totalMs()), lower.constData(),
                    options.msbFirst ? "7 - c" : "c",
                    options.progmem ? "\n   On AVR the arrays are in flash: read them with "
                                      "pgm_read_byte and pgm_read_word."
                                    : "");
    appendFormatted(out,
                    "#ifndef %s_ANIMATION_H\n"
                    "#define %s_ANIMATION_H\n\n"
                    "#include <stdint.h>\n",
                    upper.constData(), upper.constData());
    // Where nothing defines PROGMEM it becomes empty, so the same declarations compile off AVR
    // too.
    if (options.progmem)
        out.append("#ifdef __AVR__\n"
                   "#include <avr/pgmspace.h>\n"
                   "#endif\n"
                   "#ifndef PROGMEM\n"
                   "#define PROGMEM\n"
                   "#endif\n");
    appendFormatted(out, "\n#define %s_FRAME_COUNT %d\n\n", upper.constData(), sequence.count());

    appendFormatted(out, "static const uint16_t %s_durations_ms[%s_FRAME_COUNT]%s = {",
                    lower.constData(), upper.constData(), progmem);
    int column = 0;
    for (const Frame& f : sequence.frames()) {
        out.append(column++ % 12 == 0 ? "\n    " : " ");
        appendFormatted(out, "%u,", unsigned{f.durationMs});
    }
    out.append("\n};\n\n");

    // The literal 64 must equal RowsPerFrame, the number of bytes written for each frame below.
    appendFormatted(out, "static const uint8_t %s_frames[%s_FRAME_COUNT][64]%s = {\n",
                    lower.constData(), upper.constData(), progmem);
    int number = 0;
    for (const Frame& f : sequence.frames()) {
        appendFormatted(out, "    { /* frame %d */", ++number);
        // The row index runs through all layers: with an edge of 8, layer 2, row 3 is 19 and
        // covers LEDs 152 to 159. Any nonzero LED counts as lit. Columns 0 and 1 lit give 0xC0
        // with msbFirst, otherwise 0x03.
        for (int row = 0; row < RowsPerFrame; ++row) {
            unsigned bits = 0;
            for (int c = 0; c < CubeEdge; ++c)
                if (f.cube[static_cast<std::size_t>(row * CubeEdge + c)] != 0)
                    bits |= 1u << (options.msbFirst ? CubeEdge - 1 - c : c);
            // One layer per line.
            out.append(row % CubeEdge == 0 ? "\n        " : " ");
            appendHexByte(out, bits);
        }
        out.append("\n    },\n");
    }
    out.append("};\n\n#endif\n");
    return out;
}
