#include "CHeaderFormat.h"

#include <QCoreApplication>

#include <QString>

namespace {

constexpr int RowsPerFrame = CubeEdge * CubeEdge;

void appendFormatted(QByteArray& out, const char* format, auto... values)
{
    out.append(QString::asprintf(format, values...).toLatin1());
}

// Called 64 times per frame, so without the cost of formatting.
void appendHexByte(QByteArray& out, unsigned value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const char text[] = {'0', 'x', Digits[value >> 4], Digits[value & 15], ','};
    out.append(text, sizeof text);
}

} // namespace

QString CHeaderFormat::description() const
{
    return QCoreApplication::translate("CHeaderFormat", "C header for firmware");
}

QByteArray CHeaderFormat::toBytes(const Sequence& sequence)
{
    QByteArray out;
    out.reserve(512 + sequence.count() * (8 + RowsPerFrame * 6 + 32));
    appendFormatted(out,
                    "/* Vellmoor animation: %d frame%s, %lld ms in all.\n"
                    "   vellmoor_frames[frame][8 * layer + row] holds the row's LEDs, bit c set\n"
                    "   when column c is lit; layers, rows and columns count as in a .ledp\n"
                    "   project file. */\n",
                    sequence.count(), sequence.count() == 1 ? "" : "s",
                    static_cast<long long>(sequence.totalMs()));
    out.append("#ifndef VELLMOOR_ANIMATION_H\n"
               "#define VELLMOOR_ANIMATION_H\n\n"
               "#include <stdint.h>\n\n");
    appendFormatted(out, "#define VELLMOOR_FRAME_COUNT %d\n\n", sequence.count());

    out.append("static const uint16_t vellmoor_durations_ms[VELLMOOR_FRAME_COUNT] = {");
    int column = 0;
    for (const Frame& f : sequence.frames()) {
        out.append(column++ % 12 == 0 ? "\n    " : " ");
        appendFormatted(out, "%u,", unsigned{f.durationMs});
    }
    out.append("\n};\n\n");

    out.append("static const uint8_t vellmoor_frames[VELLMOOR_FRAME_COUNT][64] = {\n");
    int number = 0;
    for (const Frame& f : sequence.frames()) {
        appendFormatted(out, "    { /* frame %d */", ++number);
        for (int row = 0; row < RowsPerFrame; ++row) {
            unsigned bits = 0;
            for (int c = 0; c < CubeEdge; ++c)
                if (f.cube[static_cast<std::size_t>(row * CubeEdge + c)] != 0)
                    bits |= 1u << c;
            // One layer per line.
            out.append(row % CubeEdge == 0 ? "\n        " : " ");
            appendHexByte(out, bits);
        }
        out.append("\n    },\n");
    }
    out.append("};\n\n#endif\n");
    return out;
}
