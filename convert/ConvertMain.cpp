// vellmoor-convert: converts animations between the program's file formats, for scripts
// such as a firmware build. Needs no display. Every message is English, whatever the
// user's language, so that a build log reads the same everywhere.
#include "AppError.h"
#include "BeatsConvert.h"
#include "ConvertOptions.h"
#include "Converter.h"
#include "EffectConvert.h"
#include "SequenceFormat.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// The usage text promises these numbers to scripts, so the two must change together.
enum ExitCode
{
    Converted = 0,
    BadArguments = 1,
    Failed = 2
};

// The text of ConvertOptions brings its own line ends, which is why its %s has none after it. The
// help of the effect and beat commands follows at the end.
void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: vellmoor-convert IN OUT [--frame K]\n"
                 "\n"
                 "Converts an LED-cube animation by the files' extensions.\n"
                 "  IN   %s\n"
                 "  OUT  %s\n"
                 "  --frame K  the frame (from 1) a .ledp output takes; the first by default\n"
                 "%s"
                 "  --         ends the options: every later argument is a file name\n"
                 "\n"
                 "Exit status: 0 converted, 1 wrong arguments, 2 the input could not be read\n"
                 "or the output not written (one line on standard error says why; nothing\n"
                 "was written).\n",
                 qPrintable(Converter::readableExtensions()),
                 qPrintable(Converter::writableExtensions()), ConvertOptions::usage());
    // fputs and not fprintf, so that a percent sign in the text is printed as it is.
    std::fputs(qPrintable(EffectConvert::usage()), to);
    std::fputs(qPrintable(BeatsConvert::usage()), to);
}

// Returns the exit status, so that a caller can print and leave main in a single return statement.
int refuseArguments(const QString& why)
{
    std::fprintf(stderr, "vellmoor-convert: %s\n", why.toUtf8().constData());
    std::fprintf(stderr, "Try 'vellmoor-convert --help'.\n");
    return BadArguments;
}

// An argument as the user typed it, quoted, for a message that names it.
QString quoted(const char* arg)
{
    return QLatin1Char('\'') + QString::fromLocal8Bit(arg) + QLatin1Char('\'');
}

} // namespace

int main(int argc, char** argv)
{
    // The beat command is asked first and so gets a command line that both would want. It declines
    // when help is requested.
    if (BeatsConvert::wanted(argc, argv))
        return BeatsConvert::run(argc, argv);
    if (EffectConvert::wanted(argc, argv))
        return EffectConvert::run(argc, argv);
    QStringList files;
    // Stays 0 when --frame is absent; that cannot be mistaken for a given frame, as accepted
    // numbers start at 1.
    int frame = 0;
    bool frameGiven = false;
    bool optionsEnded = false;
    ConvertOptions::Parser more;
    QString refusal;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" and an empty argument count as file names, as does everything after "--",
        // even a second "--".
        const bool option = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        if (option && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (option && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            // Leaves at once, so later arguments are not checked, while a mistake before --help
            // has already been refused.
            printUsage(stdout);
            return Converted;
        } else if (option && std::strcmp(arg, "--frame") == 0) {
            // A second value would silently win over the first; a script that gives two has
            // a fault worth seeing.
            if (frameGiven)
                return refuseArguments(QStringLiteral("--frame may be given only once"));
            frameGiven = true;
            // Steps onto the value, so that the loop does not take it for a file name, and stops
            // before argv[argc], which is a null pointer.
            if (++i == argc)
                return refuseArguments(QStringLiteral("--frame needs a number"));
            bool ok = false;
            frame = QString::fromLocal8Bit(argv[i]).toInt(&ok);
            // toInt must accept the whole text, so "2x" is refused as well as 0 and negative
            // numbers.
            if (!ok || frame < 1)
                return refuseArguments(
                    QStringLiteral("--frame needs a number from 1, not %1").arg(quoted(argv[i])));
        } else if (const auto r = option ? more.take(argc, argv, i, refusal)
                                         : ConvertOptions::Result::NotMine;
                   r != ConvertOptions::Result::NotMine) {
            // The parser has put its message in refusal. When it took the option, it also moved i
            // past the value, and nothing is left to do here.
            if (r == ConvertOptions::Result::Refused)
                return refuseArguments(refusal);
        } else if (option) {
            // Reached when neither this loop nor the parser knows the option. Without this branch
            // a mistyped option would be taken for a file name.
            return refuseArguments(QStringLiteral("unknown option %1").arg(quoted(arg)));
        } else if (files.size() == 2) {
            return refuseArguments(
                QStringLiteral("unexpected argument %1 after the input and output files")
                    .arg(quoted(arg)));
        } else {
            files << QString::fromLocal8Bit(arg);
        }
    }
    // This and the checks that compare options with files wait for the end of the loop, because
    // options may stand before, between or after the file names.
    if (files.size() != 2)
        return refuseArguments(QStringLiteral("needs an input and an output file"));
    if (frameGiven && !SequenceFormats::byShortName(QStringLiteral("ledp"))->supportsFile(files[1]))
        return refuseArguments(QStringLiteral("--frame applies only to a .ledp output"));

    if (const QString why = more.checkAgainstFiles(files[0], files[1]); !why.isEmpty())
        return refuseArguments(why);

    // A note, such as one about frames left out, does not make the conversion fail: it goes to
    // standard error and the status stays 0.
    try {
        more.options.frame = frame;
        if (const QString note = Converter::convert(files[0], files[1], more.options);
            !note.isEmpty())
            std::fprintf(stderr, "vellmoor-convert: note: %s\n", note.toUtf8().constData());
    } catch (const AppError& e) {
        std::fprintf(stderr, "vellmoor-convert: %s\n", e.what());
        return Failed;
    }
    return Converted;
}
