#pragma once

#include "Converter.h"

#include <QString>

// vellmoor-convert's options for .fseq files and C headers, apart from its main loop.
namespace ConvertOptions {

enum class Result
{
    NotMine, // not one of these options
    Taken,   // taken, with its value if it has one
    Refused  // one of these options, but wrong; `error` says why
};

class Parser
{
public:
    // Looks at argv[i]; an option with a value advances `i` past it.
    Result take(int argc, char** argv, int& i, QString& error);
    // Checks the options taken against the files; an empty text when they fit.
    QString checkAgainstFiles(const QString& in, const QString& out) const;

    Converter::Options options;

private:
    // A second one is refused rather than silently winning.
    bool step_ = false, zstd_ = false, start_ = false, rgb_ = false, order_ = false;
    bool name_ = false, progmem_ = false, bitOrder_ = false;
};

// The options' lines for --help.
const char* usage();

} // namespace ConvertOptions
