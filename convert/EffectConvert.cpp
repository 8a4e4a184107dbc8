/*
 * Runs the effect commands in stages: the arguments are gathered into a Command and an
 * output-option parser, their combination is checked, then frames are rendered and handed to
 * Converter::write. Live effects are looked up first and take their length from a sound, while the
 * others follow the RenderSpec. Problems met while rendering or writing travel as exceptions to
 * the end of run(), which turns them into one line on standard error and an exit code. wanted()
 * tells whether a command line is meant for run().
 */
#include "EffectConvert.h"

#include "AppError.h"
#include "ConvertOptions.h"
#include "Converter.h"
#include "EffectRegistry.h"
#include "LiveEffect.h"
#include "LiveEffectConvert.h"
#include "SequenceFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace EffectConvert {

namespace {

// run() returns these. 1 comes with a hint to read the help and 2 without it, so a script can tell
// a badly formed command from a value or file that failed.
enum ExitCode
{
    Done = 0,
    BadArguments = 1,
    Failed = 2
};

int refuseArguments(const QString& why)
{
    std::fprintf(stderr, "vellmoor-convert: %s\n", qPrintable(why));
    std::fprintf(stderr, "Try 'vellmoor-convert --help'.\n");
    return BadArguments;
}

int fail(const QString& why)
{
    std::fprintf(stderr, "vellmoor-convert: %s\n", qPrintable(why));
    return Failed;
}

void listEffects()
{
    for (const effects::Effect* e : effects::all()) {
        std::printf("%-10s %s\n", qPrintable(e->name()), qPrintable(e->description()));
        for (const effects::ParamSpec& p : e->params()) {
            QString value = p.valueText(p.defaultValue);
            // Quotes show where a text default begins and ends, even when it is empty.
            if (p.type == effects::ParamType::Text)
                value = QLatin1Char('"') + value + QLatin1Char('"');
            std::printf("           %-16s %s (default %s)\n", qPrintable(p.key),
                        qPrintable(p.rangeText()), qPrintable(value));
        }
    }
}

struct Command
{
    QString effect;
    QStringList assignments;
    effects::RenderSpec spec;
    // 0 means that --frame was not given, which is why a typed 0 is refused.
    int frame = 0;
    QString out;
    QString sound; // --sound: what a live effect follows
};

// A whole number for --frames, --duration or --seed; checked against its range with the rest.
std::optional<qint64> number(const char* text)
{
    bool ok = false;
    // toLongLong clears `ok` for stray letters, an empty text or a number beyond 64 bits, so `12x`
    // gives no value rather than 12.
    const qint64 v = QString::fromLocal8Bit(text).trimmed().toLongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

} // namespace

bool wanted(int argc, char** argv)
{
    bool effect = false;
    for (int i = 1; i < argc; ++i) {
        // Help is the converter's, for both kinds of command.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return false;
        // The loop goes on after a match because a later --help still has to win.
        effect = effect || std::strcmp(argv[i], "--effect") == 0 ||
                 std::strcmp(argv[i], "--list-effects") == 0;
    }
    return effect;
}

QString usage()
{
    return QStringLiteral(
        "\n"
        "Effects, for firmware build scripts:\n"
        "  vellmoor-convert --effect NAME [--set KEY=VALUE]... [--frames N]\n"
        "                   [--duration MS] [--seed S] [--frame K] [OPTIONS] OUT\n"
        "writes NAME's frames in OUT's format: --frames 1 to 10000 (default 100), --duration\n"
        "1 to 65535 ms per frame (default 100), --seed 0 to 2147483647 (default 1); the same\n"
        "seed always gives the same frames. OPTIONS are the .fseq and .h options above\n"
        "(--step, --zstd, --rgb, --name, ...), as for a file's conversion.\n"
        "`vellmoor-convert --list-effects` prints every effect with its parameters, their\n"
        "ranges and defaults. An unknown effect or key, a value out of range or of the wrong\n"
        "type and a formula that does not compile exit with 2 and one line naming the\n"
        "problem; nothing is written.\n"
        "Live effects (marked [needs --sound] in the list) follow a sound file instead:\n"
        "  vellmoor-convert --effect columns --sound SONG [--duration MS] OUT\n"
        "renders the song's length in frames of MS (default 100) with the song kept in a\n"
        ".ledseq.\n");
}

// Options may come in any order, since nothing is rendered or listed until the loop has seen them
// all. `argc` is a reference because QCoreApplication keeps one to it, so the caller's variable
// must outlive `app`.
int run(int& argc, char** argv)
{
    // Qt's JavaScript engine (the formula effect) needs the application object.
    const QCoreApplication app(argc, argv);
    Command c;
    bool list = false;
    QStringList outs;
    // The output's options are the file conversion's, word for word.
    ConvertOptions::Parser outputOptions;
    QString refusal;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Steps onto the next argument and hands it out as it stands, even if it starts with a
        // dash, so `--seed -5` passes -5 to number(). At the end of the line it returns nullptr
        // and leaves `i` alone.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (std::strcmp(arg, "--list-effects") == 0) {
            list = true;
        } else if (std::strcmp(arg, "--effect") == 0) {
            const char* v = value();
            if (!v)
                return refuseArguments(QStringLiteral("--effect needs a name"));
            c.effect = QString::fromLocal8Bit(v);
        } else if (std::strcmp(arg, "--sound") == 0) {
            const char* v = value();
            if (!v)
                return refuseArguments(QStringLiteral("--sound needs a sound file"));
            c.sound = QString::fromLocal8Bit(v);
        } else if (std::strcmp(arg, "--set") == 0) {
            const char* v = value();
            if (!v)
                return refuseArguments(QStringLiteral("--set needs KEY=VALUE"));
            c.assignments << QString::fromLocal8Bit(v);
        } else if (std::strcmp(arg, "--frames") == 0 || std::strcmp(arg, "--duration") == 0 ||
                   std::strcmp(arg, "--seed") == 0 || std::strcmp(arg, "--frame") == 0) {
            const char* v = value();
            if (!v)
                return refuseArguments(QStringLiteral("%1 needs a number").arg(arg));
            const std::optional<qint64> n = number(v);
            const QString name = QString::fromLatin1(arg + 2);
            if (!n)
                return fail(QStringLiteral("%1 must be a whole number, not %2")
                                .arg(name, effects::quoted(QString::fromLocal8Bit(v))));
            // A number beyond int is refused here, with its own digits; the rest are checked
            // together below.
            const int clamped = static_cast<int>(std::clamp<qint64>(*n, -1, 1'000'000'000));
            // The clamp to -1..1000000000 keeps the cast to int within range, and a difference
            // shows that the number lay outside. 5000000000 becomes 1000000000 and is refused
            // here, while 20000 is stored as it is.
            if (name == QLatin1String("frames") && clamped != *n)
                return fail(QStringLiteral("frames must be from %1 to %2, not %3")
                                .arg(effects::RenderSpec::MinFrames)
                                .arg(effects::RenderSpec::MaxFrames)
                                .arg(*n));
            if (name == QLatin1String("duration") && clamped != *n)
                return fail(QStringLiteral("duration must be from %1 to %2 ms, not %3")
                                .arg(effects::RenderSpec::MinDurationMs)
                                .arg(effects::RenderSpec::MaxDurationMs)
                                .arg(*n));
            // The seed is stored from the 64-bit number; the clamped copy serves the other three.
            if (name == QLatin1String("frames"))
                c.spec.frames = clamped;
            else if (name == QLatin1String("duration"))
                c.spec.durationMs = clamped;
            else if (name == QLatin1String("seed"))
                c.spec.seed = *n;
            else if (*n < 1)
                return refuseArguments(QStringLiteral("--frame needs a number from 1"));
            else
                c.frame = clamped;
        } else if (const auto r = arg[0] == '-' ? outputOptions.take(argc, argv, i, refusal)
                                                : ConvertOptions::Result::NotMine;
                   r != ConvertOptions::Result::NotMine) {
            // Here the parser has recognised the option. NotMine goes on to the two branches below
            // instead, which sort unknown options from output names; a lone `-` counts as a name.
            if (r == ConvertOptions::Result::Refused)
                return refuseArguments(refusal);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return refuseArguments(QStringLiteral("unknown option %1")
                                       .arg(effects::quoted(QString::fromLocal8Bit(arg))));
        } else {
            outs << QString::fromLocal8Bit(arg);
        }
    }
    // Tested after the whole line was read, so an output name or --effect on either side of
    // --list-effects is noticed.
    if (list) {
        if (!c.effect.isEmpty() || !outs.isEmpty())
            return refuseArguments(QStringLiteral("--list-effects takes nothing else"));
        listEffects();
        LiveEffectConvert::list();
        return Done;
    }
    if (outs.size() != 1)
        return refuseArguments(QStringLiteral("--effect needs one output file"));
    c.out = outs.front();
    if (c.frame != 0 && !SequenceFormats::byShortName(QStringLiteral("ledp"))->supportsFile(c.out))
        return refuseArguments(QStringLiteral("--frame applies only to a .ledp output"));
    if (const QString why = outputOptions.checkAgainstFiles(QString(), c.out); !why.isEmpty())
        return refuseArguments(why);

    try {
        Converter::formatFor(c.out, true); // a wrong output name is refused before rendering
        // Of the spec, a live effect gets only the duration and the seed, since the sound's length
        // decides how many frames there are.
        if (const effects::LiveEffect* live = LiveEffectConvert::find(c.effect)) {
            Sequence sequence;
            // This inner try puts the effect's name before the problem. Writing stays outside it,
            // because its errors concern the output file.
            try {
                sequence = LiveEffectConvert::render(*live, c.assignments, c.sound,
                                                     c.spec.durationMs, c.spec.seed);
            } catch (const effects::EffectError& e) {
                throw effects::EffectError(live->name() + QStringLiteral(": ") + e.message());
            }
            if (const QString note = Converter::write(sequence, c.out, outputOptions.options);
                !note.isEmpty())
                std::fprintf(stderr, "vellmoor-convert: note: %s\n", qPrintable(note));
            return Done;
        }
        // Looked up outside the inner try, whose handler needs the effect's name.
        const effects::Effect& effect = effects::named(c.effect);
        std::vector<CubeBuffer> cubes;
        try {
            // The spec is checked first because the frame test below relies on its count.
            // Rendering comes last, so nothing is computed for arguments that fail.
            c.spec.check();
            const effects::Params params = effects::Params::fromAssignments(effect, c.assignments);
            effect.check(params);
            // With --frames 10, --frame 12 stops here with `cannot take frame 12: the effect makes
            // 10 frames`, while 10 itself is allowed.
            if (c.frame > c.spec.frames)
                throw effects::EffectError(
                    QStringLiteral("cannot take frame %1: the effect makes %2")
                        .arg(c.frame)
                        .arg(c.spec.frames == 1 ? QStringLiteral("1 frame")
                                                : QStringLiteral("%1 frames").arg(c.spec.frames)));
            cubes = effects::render(effect, params, c.spec);
        } catch (const effects::EffectError& e) {
            // Named after the effect, as the converter names a file.
            throw effects::EffectError(effect.name() + QStringLiteral(": ") + e.message());
        }
        std::vector<Frame> frames;
        frames.reserve(cubes.size());
        // Each frame gets the same duration in 16 bits. The help's upper limit of 65535 ms is the
        // largest value that fits.
        for (const CubeBuffer& cube : cubes)
            frames.push_back({cube, static_cast<std::uint16_t>(c.spec.durationMs)});
        Sequence sequence(std::move(frames));
        if (c.frame != 0)
            sequence.select(c.frame - 1);
        // The note leaves the exit code at 0, since the file has been written.
        if (const QString note = Converter::write(sequence, c.out, outputOptions.options);
            !note.isEmpty())
            std::fprintf(stderr, "vellmoor-convert: note: %s\n", qPrintable(note));
    } catch (const effects::EffectError& e) {
        return fail(e.message());
    } catch (const AppError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return Done;
}

} // namespace EffectConvert
