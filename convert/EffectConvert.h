#pragma once

#include <QString>

// vellmoor-convert's effect commands: `--effect NAME [--set KEY=VALUE]... [--frames N]
// [--duration MS] [--seed S] [--frame K] OUT` writes an effect's frames in OUT's format, and
// `--list-effects` prints every effect with its parameters. The options come from the
// effects' own descriptions, so a new effect needs nothing here.
namespace EffectConvert {

// True when the arguments ask for one of these commands rather than a conversion.
bool wanted(int argc, char** argv);
// Runs it: 0 done, 1 wrong arguments, 2 an effect, parameter or output that cannot be (one
// line on standard error names the problem; nothing was written).
int run(int& argc, char** argv);
// The help's lines for these commands.
QString usage();

} // namespace EffectConvert
