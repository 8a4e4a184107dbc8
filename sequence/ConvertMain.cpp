// vellmoor-convert: converts animations between the program's file formats, for scripts
// such as a firmware build. Needs no display.
#include "Converter.h"
#include "EffectConvert.h"
#include "AppError.h"
#include "SequenceFormat.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

enum ExitCode
{
    Converted = 0,
    BadArguments = 1,
    Failed = 2
};

void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: vellmoor-convert IN OUT [--frame K]\n"
                 "\n"
                 "Converts an LED-cube animation by the files' extensions.\n"
                 "  IN   %s\n"
                 "  OUT  %s\n"
                 "  --frame K  the frame (from 1) a .ledp output takes; the first by default\n"
                 "\n"
                 "Exit status: 0 converted, 1 wrong arguments, 2 the input could not be read\n"
                 "or the output not written (one line on standard error says why; nothing\n"
                 "was written).\n",
                 qPrintable(Converter::readableExtensions()),
                 qPrintable(Converter::writableExtensions()));
    std::fputs(qPrintable(EffectConvert::usage()), to);
}

int refuseArguments(const char* why)
{
    std::fprintf(stderr, "vellmoor-convert: %s\n", why);
    std::fprintf(stderr, "Try 'vellmoor-convert --help'.\n");
    return BadArguments;
}

} // namespace

int main(int argc, char** argv)
{
    if (EffectConvert::wanted(argc, argv))
        return EffectConvert::run(argc, argv);
    QStringList files;
    int frame = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printUsage(stdout);
            return Converted;
        }
        if (std::strcmp(arg, "--frame") == 0) {
            if (++i == argc)
                return refuseArguments("--frame needs a number");
            bool ok = false;
            frame = QString::fromLocal8Bit(argv[i]).toInt(&ok);
            if (!ok || frame < 1)
                return refuseArguments("--frame needs a number from 1");
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return refuseArguments("unknown option");
        } else {
            files << QString::fromLocal8Bit(arg);
        }
    }
    if (files.size() != 2)
        return refuseArguments("needs an input and an output file");
    if (frame != 0 && !SequenceFormats::byShortName(QStringLiteral("ledp"))->supportsFile(files[1]))
        return refuseArguments("--frame applies only to a .ledp output");

    try {
        Converter::convert(files[0], files[1], frame);
    } catch (const AppError& e) {
        std::fprintf(stderr, "vellmoor-convert: %s\n", e.what());
        return Failed;
    }
    return Converted;
}
