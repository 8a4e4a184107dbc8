/*
 * Renders a live effect over a whole decoded sound file, and lists the effects that can be used
 * this way. render() checks the settings and the audio layer, decodes the sound to mono samples,
 * has timed cubes made from them and packs these into a Sequence that remembers the sound's path.
 * The problems it finds leave as EffectError without the effect's name, which EffectConvert::run()
 * puts in front.
 */
#include "LiveEffectConvert.h"

#include "AudioLibrary.h"
#include "LiveRender.h"
#include "SoundAnalysis.h"

#include <QFileInfo>

#include <cstdio>

namespace LiveEffectConvert {

const effects::LiveEffect* find(const QString& name)
{
    return effects::liveEffectByName(name);
}

void list()
{
    for (const effects::LiveEffect* e : effects::liveEffects()) {
        std::printf("%-10s [needs --sound] %s\n", qPrintable(e->name()),
                    qPrintable(e->description()));
        for (const effects::ParamSpec& p : e->params())
            std::printf("           %-16s %s (default %s)\n", qPrintable(p.key),
                        qPrintable(p.rangeText()), qPrintable(p.valueText(p.defaultValue)));
    }
}

Sequence render(const effects::LiveEffect& effect, const QStringList& assignments,
                const QString& soundPath, int frameMs, std::int64_t seed)
{
    using effects::EffectError;
    // Settings are parsed before the sound is touched, so a wrong key is reported without decoding
    // anything.
    const effects::Params params = effects::Params::fromAssignments(effect, assignments);
    if (soundPath.isEmpty())
        throw EffectError(QStringLiteral("it follows sound; give it --sound SONG"));
    // Decoding needs no sound device: the layer's silent sink will do.
    if (!AudioLib::LoadAudioLibrary({}) || !AudioLib::HasSoundLaneCalls())
        throw EffectError(QStringLiteral("the audio layer (%1) was not found")
                              .arg(QStringLiteral(VELLMOOR_AUDIO_LIBRARY_NAME)));
    // Already started is fine too; a layer that cannot start at all fails the decoding.
    AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr);
    const vellmoor::beats::MonoSound sound =
        vellmoor::beats::decodeMono(QFile::encodeName(soundPath).toStdString());
    // A sound that decodes to no samples is refused too, as it has no length to fill with frames.
    if (sound.status != vellmoor::beats::DecodeStatus::Ok || sound.samples.empty())
        throw EffectError(
            QStringLiteral("cannot read the sound %1").arg(effects::quoted(soundPath)));
    const std::vector<effects::TimedCube> cubes = effects::renderLiveSound(
        effect, params, sound.samples, sound.rate, frameMs, static_cast<std::uint64_t>(seed));
    std::vector<Frame> frames;
    frames.reserve(cubes.size());
    // Each cube brings its own duration because the last may be shorter: 250 ms of sound at a
    // frameMs of 100 gives 100, 100 and 50.
    for (const effects::TimedCube& c : cubes)
        frames.push_back({c.cube, static_cast<std::uint16_t>(c.durationMs)});
    Sequence sequence(std::move(frames));
    // An absolute path still finds the sound when the working directory is a different one.
    sequence.setSoundPath(QFileInfo(soundPath).absoluteFilePath());
    return sequence;
}

} // namespace LiveEffectConvert
