#pragma once

#include "CHeaderFormat.h"
#include "FseqFormat.h"

#include <QString>

class SequenceFormat;

// What vellmoor-convert does, without the command line around it.
namespace Converter {

// Reads `in` and writes `out`, each in the format of its extension. `frame` (from 1) picks
// the frame a .ledp output takes; 0 keeps the first. Throws AppError naming the file and
// the reason; `out` is written only once `in` was read completely.
void convert(const QString& in, const QString& out, int frame = 0);

struct Options
{
    int frame = 0;
    // Step time, compression and channel map of an .fseq input or output.
    FseqOptions fseq{};
    // Names and layout of a C header output.
    CHeaderOptions header{};
};
// As above; returns a note for the user when the output leaves something out (frames shorter
// than an .fseq's step), otherwise an empty text.
QString convert(const QString& in, const QString& out, const Options& options);
// Writes `sequence` to `out` in the format of its extension with the options' .fseq and
// header settings; returns the note as convert() does.
QString write(const Sequence& sequence, const QString& out, const Options& options);

// The format `path`'s extension names, if it can read (or write) it; otherwise throws AppError
// naming the file and the extensions there are.
const SequenceFormat& formatFor(const QString& path, bool forWriting);

// The extensions the converter takes, for messages and help.
QString readableExtensions();
QString writableExtensions();

} // namespace Converter
