/*
 * Handles the settings for .fseq and .h output, from the command line and from the program's
 * stored settings. The parser is offered one argument at a time and gathers values in its options;
 * once both file names are known, checkAgainstFiles refuses options that do not suit them, which
 * it can tell from the flags set while parsing. Loading and saving keep the same values under one
 * settings group, and loading applies the command line's checks to the order, colour and name.
 */
#include "ConvertOptions.h"

#include "ProgramSettings.h"
#include "SequenceFormat.h"

#include <QSettings>
#include <QStringList>

#include <cstring>

namespace ConvertOptions {

namespace {

QString quoted(const char* arg)
{
    return QLatin1Char('\'') + QString::fromLocal8Bit(arg) + QLatin1Char('\'');
}

} // namespace

// Expects i at the argument to look at. When an option is taken, i ends on the last argument it
// used, so the caller's own ++i moves on; for NotMine it has not moved. Refused comes with a
// message in error, and since flags and options may already have changed, parsing should end
// there.
Result Parser::take(int argc, char** argv, int& i, QString& error)
{
    // Kept before value moves i on, so that the messages still name the option and not its value.
    const char* arg = argv[i];
    // --rgb=R,G,B is --rgb with a value; either counts as the one --rgb.
    const bool rgbWithColour = std::strncmp(arg, "--rgb=", 6) == 0;
    // The flags are members, so a repeat is noticed only when one Parser sees the whole command
    // line. They also tell checkAgainstFiles later which options were given.
    auto once = [&](bool& flag) {
        if (flag) {
            error = QStringLiteral("%1 may be given only once")
                        .arg(rgbWithColour ? QStringLiteral("--rgb") : QString::fromLatin1(arg));
            return false;
        }
        flag = true;
        return true;
    };
    // Takes the next argument whatever it looks like, so in "--name --zstd" the second word is the
    // name, which the name check then refuses.
    auto value = [&](const char* what) -> const char* {
        if (++i == argc) {
            error =
                QStringLiteral("%1 needs %2").arg(QString::fromLatin1(arg), QLatin1String(what));
            return nullptr;
        }
        return argv[i];
    };
    // Writes to out only when the whole text is a number in range; "25ms" is refused and the
    // default stays.
    auto number = [&](const char* text, int low, int high, int& out) {
        bool ok = false;
        const int n = QString::fromLocal8Bit(text).toInt(&ok);
        if (!ok || n < low || n > high) {
            error = QStringLiteral("%1 needs a number from %2 to %3, not %4")
                        .arg(QString::fromLatin1(arg))
                        .arg(low)
                        .arg(high)
                        .arg(quoted(text));
            return false;
        }
        out = n;
        return true;
    };

    if (std::strcmp(arg, "--step") == 0) {
        // The chain below stops at its first failure, so error holds the message of that step and
        // number never receives a null pointer. The other options with a value follow the same
        // pattern.
        const char* v = nullptr;
        if (!once(step_) || !(v = value("a number of milliseconds")) ||
            !number(v, FseqFormat::MinStepMs, FseqFormat::MaxStepMs, options.fseq.stepMs))
            return Result::Refused;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--zstd") == 0) {
        if (!once(zstd_))
            return Result::Refused;
        options.fseq.zstd = true;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--start-channel") == 0) {
        const char* v = nullptr;
        if (!once(start_) || !(v = value("a channel number")) ||
            !number(v, 1, ChannelMap::MaxStartChannel, options.fseq.map.startChannel))
            return Result::Refused;
        // A map given on the command line takes the place of the one an .fseq input carries. All
        // the options that describe the map clear this flag.
        options.fseq.mapFromFile = false;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--rgb") == 0 || rgbWithColour) {
        if (!once(rgb_))
            return Result::Refused;
        if (rgbWithColour) {
            // Skips the six characters of "--rgb=". With nothing after them the text is empty, has
            // no three parts and is refused.
            const std::optional<ChannelMap::Rgb> colour =
                colourFromText(QString::fromLocal8Bit(arg + 6));
            if (!colour) {
                error = QStringLiteral("--rgb= needs a colour as three numbers from 0 to 255 "
                                       "such as 255,128,0, not %1")
                            .arg(quoted(arg + 6));
                return Result::Refused;
            }
            options.fseq.map.colour = *colour;
            // Kept apart from rgb_, because plain --rgb also makes sense for an .fseq that is only
            // read, and a colour does not.
            colour_ = true;
        }
        // Plain --rgb gets here too and leaves the map's colour at its default, white.
        options.fseq.map.channelsPerLed = 3;
        options.fseq.mapFromFile = false;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--order") == 0) {
        const char* v = nullptr;
        if (!once(order_) || !(v = value("an order such as ftl-xyz")))
            return Result::Refused;
        // Changes only corner, axes and zig-zag, so it does not matter whether --start-channel or
        // --rgb comes before or after it.
        if (!options.fseq.map.setOrderText(v)) {
            error = QStringLiteral("--order needs a corner and three axes such as ftl-xyz or "
                                   "fbl-YXz, not %1")
                        .arg(quoted(v));
            return Result::Refused;
        }
        options.fseq.mapFromFile = false;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--name") == 0) {
        const char* v = nullptr;
        if (!once(name_) || !(v = value("a prefix")))
            return Result::Refused;
        const QString name = QString::fromLocal8Bit(v);
        // The name becomes part of macros and arrays in C source, so anything that is no
        // identifier would give a header that does not compile.
        if (!CHeaderFormat::validName(name)) {
            error = QStringLiteral("--name needs a C identifier (letters, digits and "
                                   "underscores, not starting with a digit or \"__\"), not %1")
                        .arg(quoted(v));
            return Result::Refused;
        }
        options.header.name = name;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--progmem") == 0) {
        if (!once(progmem_))
            return Result::Refused;
        options.header.progmem = true;
        return Result::Taken;
    }
    if (std::strcmp(arg, "--bit-order") == 0) {
        const char* v = nullptr;
        if (!once(bitOrder_) || !(v = value("msb or lsb")))
            return Result::Refused;
        // The comparison is exact: "MSB" is refused and not taken silently for lsb.
        if (std::strcmp(v, "msb") != 0 && std::strcmp(v, "lsb") != 0) {
            error = QStringLiteral("--bit-order needs msb or lsb, not %1").arg(quoted(v));
            return Result::Refused;
        }
        options.header.msbFirst = std::strcmp(v, "msb") == 0;
        return Result::Taken;
    }
    return Result::NotMine;
}

// Returns the first conflict found, or an empty string when the options suit both files. It needs
// every option parsed, as it goes by the flags.
QString Parser::checkAgainstFiles(const QString& in, const QString& out) const
{
    const SequenceFormat* fseq = SequenceFormats::byShortName(QStringLiteral("fseq"));
    const bool fseqOut = fseq->supportsFile(out);
    // These two shape only what is written, so an .fseq input is not enough: a.fseq to b.ledp with
    // --zstd is refused.
    if ((step_ || zstd_) && !fseqOut)
        return QStringLiteral("--step and --zstd apply only to an .fseq output");
    // The map matters for reading as well as writing, so an .fseq on either side will do.
    if ((start_ || rgb_ || order_) && !fseqOut && !fseq->supportsFile(in))
        return QStringLiteral("--start-channel, --rgb and --order apply only to an .fseq file");
    // Reading takes any colour as lit; a colour given for that alone is a script's mistake.
    if (colour_ && !fseqOut)
        return QStringLiteral("the colour of --rgb=R,G,B applies only to an .fseq output");
    if ((name_ || progmem_ || bitOrder_) &&
        !SequenceFormats::byShortName(QStringLiteral("h"))->supportsFile(out))
        return QStringLiteral("--name, --progmem and --bit-order apply only to a .h output");
    return {};
}

// Inserted into the converter's usage text as it stands, so every line carries its own indent and
// the last one ends with a line break. Limits and defaults are typed out here and must be updated
// by hand when the constants change.
const char* usage()
{
    return "  --step MS  the step time of an .fseq output, 10 to 100 ms; 25 by default. Each\n"
           "             step shows the frame it starts in; frames shorter than a step may\n"
           "             be left out, with a note saying how many\n"
           "  --zstd     compress an .fseq output with zstd (as xLights writes them)\n"
           "  --start-channel N  an .fseq's first cube channel (from 1); 1 by default\n"
           "  --rgb      three channels (red, green, blue) per LED in an .fseq; lit LEDs are\n"
           "             written white, and any of the three at 128 or more lights the LED\n"
           "  --rgb=R,G,B  as --rgb, lit LEDs written in this colour (each 0 to 255), such as\n"
           "             --rgb=255,0,0 for red\n"
           "  --order ORDER  the LEDs' order in an .fseq: the first LED's corner as three\n"
           "             letters, f/b (front/back), b/t (bottom/top), l/r (left/right), a dash,\n"
           "             then the axes x (left to right), y (bottom to top), z (front to back)\n"
           "             from the fastest, in capitals where that axis zig-zags: ftl-xyz (the\n"
           "             default, the .ledp order), fbl-YXz (vertical strings snaking from the\n"
           "             front-bottom-left corner), fbl-XZy (horizontal layers)\n"
           "             An .fseq written here carries its map, which reading it uses;\n"
           "             --start-channel, --rgb or --order on an .fseq input read it with\n"
           "             the map they give instead\n"
           "  --name PREFIX  names a .h output's macros (PREFIX_FRAME_COUNT, in capitals),\n"
           "             arrays (PREFIX_frames, PREFIX_durations_ms) and include guard, so\n"
           "             several animations fit one firmware; vellmoor by default\n"
           "  --progmem  keeps a .h output's arrays in flash on AVR (PROGMEM; read them with\n"
           "             pgm_read_byte and pgm_read_word); elsewhere PROGMEM is empty\n"
           "  --bit-order msb  bit 7 of a .h output's bytes is column 0; lsb (bit 0) by\n"
           "             default\n";
}

// Shared by --rgb= and the stored settings. Spaces around a number are accepted, as in "255, 128,
// 0"; an empty part, as in "255,,0", is not, because toInt fails on it.
std::optional<ChannelMap::Rgb> colourFromText(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 3)
        return std::nullopt;
    int value[3] = {};
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        value[k] = parts[k].trimmed().toInt(&ok);
        // The range has to be checked before the cast to eight bits, which would turn 256 into 0.
        if (!ok || value[k] < 0 || value[k] > 255)
            return std::nullopt;
    }
    return ChannelMap::Rgb{static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1]),
                           static_cast<std::uint8_t>(value[2])};
}

// Writes the form that colourFromText reads, so a saved colour loads back unchanged.
QString colourText(const ChannelMap::Rgb& colour)
{
    return QStringLiteral("%1,%2,%3").arg(colour.r).arg(colour.g).arg(colour.b);
}

} // namespace ConvertOptions

namespace {

// Loading and saving share this name; if they differed, saved settings would not be found again.
constexpr const char* ExportGroup = "export";

} // namespace

// Starts from the defaults and takes the values one by one, so an unusable order, colour or name
// costs only itself and not the other settings.
ExportOptions ExportOptions::load(QSettings& s)
{
    ExportOptions o;
    s.beginGroup(QLatin1String(ExportGroup));
    o.fseq.stepMs =
        readInt(s, "fseqStepMs", o.fseq.stepMs, FseqFormat::MinStepMs, FseqFormat::MaxStepMs);
    o.fseq.zstd = s.value(QStringLiteral("fseqZstd"), false).toBool();
    // A reference into the result, so the changes below land in the options that are returned.
    ChannelMap::Map& map = o.fseq.map;
    // Start channel and channels per LED must hold valid values before the order is set:
    // setOrderText checks the whole map and would otherwise drop a good stored order.
    map.startChannel =
        readInt(s, "fseqStartChannel", map.startChannel, 1, ChannelMap::MaxStartChannel);
    // A stored 2 is within the limits passed here but is no valid width, so everything except 3
    // becomes 1.
    map.channelsPerLed = readInt(s, "fseqChannelsPerLed", 1, 1, 3) == 3 ? 3 : 1;
    // setOrderText leaves the order as it was for anything it does not know.
    map.setOrderText(s.value(QStringLiteral("fseqOrder")).toString().left(16).toStdString());
    // A missing key gives an empty text, which is no colour, and the default stays.
    if (const auto colour =
            ConvertOptions::colourFromText(s.value(QStringLiteral("fseqColour")).toString()))
        map.colour = *colour;
    // Put through the same check as --name, since the settings can be edited outside the program.
    const QString name = s.value(QStringLiteral("headerName")).toString();
    if (CHeaderFormat::validName(name))
        o.header.name = name;
    o.header.progmem = s.value(QStringLiteral("headerProgmem"), false).toBool();
    o.header.msbFirst = s.value(QStringLiteral("headerMsbFirst"), false).toBool();
    // Pairs with beginGroup; without it the caller's next keys would land inside this group.
    s.endGroup();
    return o;
}

// The keys must match those in load letter for letter. mapFromFile is not stored, so it has its
// default value after loading.
void ExportOptions::save(QSettings& s) const
{
    s.beginGroup(QLatin1String(ExportGroup));
    s.setValue(QStringLiteral("fseqStepMs"), fseq.stepMs);
    s.setValue(QStringLiteral("fseqZstd"), fseq.zstd);
    s.setValue(QStringLiteral("fseqStartChannel"), fseq.map.startChannel);
    s.setValue(QStringLiteral("fseqChannelsPerLed"), fseq.map.channelsPerLed);
    // Stored as text, "ftl-xyz" for the default map, so corner, axes and zig-zag share one key and
    // do not depend on the numbers of the enum values.
    s.setValue(QStringLiteral("fseqOrder"), QString::fromStdString(fseq.map.orderText()));
    s.setValue(QStringLiteral("fseqColour"), ConvertOptions::colourText(fseq.map.colour));
    s.setValue(QStringLiteral("headerName"), header.name);
    s.setValue(QStringLiteral("headerProgmem"), header.progmem);
    s.setValue(QStringLiteral("headerMsbFirst"), header.msbFirst);
    s.endGroup();
}
