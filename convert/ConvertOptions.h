#pragma once

#include "Converter.h"

#include <QString>

#include <optional>

class QSettings;

// What an export writes besides the frames: the .fseq's step time, compression and channel
// map, and the C header's names and layout. The converter's options and the Animation
// window's export dialog fill the same description.
struct ExportOptions
{
    FseqOptions fseq{};
    CHeaderOptions header{};

    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;

    // The options last used; a value that is missing, damaged or out of range falls back to
    // its default, so a hand-edited settings file cannot produce a file the player refuses.
    static ExportOptions load(QSettings& settings);
    void save(QSettings& settings) const;
};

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
    bool colour_ = false; // --rgb=R,G,B rather than --rgb
    bool name_ = false, progmem_ = false, bitOrder_ = false;
};

// The options' lines for --help.
const char* usage();

// "255,128,0": a colour as three numbers from 0 to 255, as --rgb= takes it and the settings
// keep it.
std::optional<ChannelMap::Rgb> colourFromText(const QString& text);
QString colourText(const ChannelMap::Rgb& colour);

} // namespace ConvertOptions
