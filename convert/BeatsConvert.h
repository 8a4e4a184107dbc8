#pragma once

#include <QString>

// vellmoor-convert's beat command: `--beats SOUND` prints the sound's tempo ("tempo: 120.0
// BPM", one decimal place) and then every beat's time in whole milliseconds from the start,
// one per line; a sound without a steady beat prints "tempo: none (no steady beat)" and no
// beats. The sound is read through the audio layer, which must be installed beside the
// program as for music mode.
namespace BeatsConvert {

// True when the arguments ask for the beat command.
bool wanted(int argc, char** argv);
// Runs it: 0 done (with or without a tempo), 1 wrong arguments, 2 an unreadable sound or no
// usable audio layer (one line on standard error says which).
int run(int argc, char** argv);
// The help's lines for this command.
QString usage();

} // namespace BeatsConvert
