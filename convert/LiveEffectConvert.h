#pragma once

// vellmoor-convert's live effects: `--effect columns --sound SONG [--duration MS] OUT` renders
// a live effect over a whole sound file as an animation of the song's length, the song kept
// with it (in a .ledseq), so a live effect can be edited as frames.

#include "Sequence.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace effects {
class LiveEffect;
}

namespace LiveEffectConvert {

// nullptr unless `name` is a live effect.
const effects::LiveEffect* find(const QString& name);
// Prints the live effects as --list-effects prints the others, each marked as needing sound.
void list();
// Reads the sound through the audio layer and renders; frames of frameMs (the last one what
// is left). Throws effects::EffectError naming the problem.
Sequence render(const effects::LiveEffect& effect, const QStringList& assignments,
                const QString& soundPath, int frameMs, std::int64_t seed);

} // namespace LiveEffectConvert
