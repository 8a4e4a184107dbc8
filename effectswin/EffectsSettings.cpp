/*
 * Reads and writes the window's settings inside one settings group. Loading starts from the
 * defaults and accepts stored values one at a time, so one bad entry does not cost the others. It
 * fills in a value for every parameter of every registered effect, and saving writes that whole
 * map back.
 */
#include "EffectsSettings.h"

#include "EffectRegistry.h"
#include "ProgramSettings.h"

#include <QSettings>

namespace {

constexpr const char* Group = "effects";

} // namespace

EffectsSettings EffectsSettings::load(QSettings& s)
{
    using effects::RenderSpec;
    EffectsSettings e;
    s.beginGroup(QLatin1String(Group));
    const QString chosen = s.value(QStringLiteral("effect")).toString();
    // An unknown or absent name selects the first registered effect, so the registry must not be
    // empty.
    e.effect = effects::byName(chosen) ? chosen : effects::all().front()->name();
    e.spec.seed = readNumber(s, "seed", e.spec.seed, 0, RenderSpec::MaxSeed);
    e.spec.frames = static_cast<int>(
        readNumber(s, "frames", e.spec.frames, RenderSpec::MinFrames, RenderSpec::MaxFrames));
    e.spec.durationMs = static_cast<int>(readNumber(
        s, "durationMs", e.spec.durationMs, RenderSpec::MinDurationMs, RenderSpec::MaxDurationMs));
    for (const effects::Effect* effect : effects::all()) {
        auto& values = e.values[effect->name()];
        for (const effects::ParamSpec& spec : effect->params()) {
            QString value = spec.valueText(spec.defaultValue);
            const QVariant stored = s.value(effect->name() + QLatin1Char('/') + spec.key);
            if (stored.isValid()) {
                if (spec.type == effects::ParamType::Text) {
                    // Texts are only cut, not parsed, so a formula with an error survives a
                    // restart.
                    value = stored.toString().left(static_cast<qsizetype>(spec.maximum));
                } else {
                    try {
                        // Parsing and spelling the value again checks it and brings it to the
                        // parameter's own form.
                        value = spec.valueText(effects::parseValue(spec, stored.toString()));
                    } catch (const effects::EffectError&) {
                        // Kept at its default.
                    }
                }
            }
            values[spec.key] = value;
        }
    }
    s.endGroup();
    return e;
}

void EffectsSettings::save(QSettings& s) const
{
    s.beginGroup(QLatin1String(Group));
    s.setValue(QStringLiteral("effect"), effect);
    s.setValue(QStringLiteral("seed"), static_cast<qlonglong>(spec.seed));
    s.setValue(QStringLiteral("frames"), spec.frames);
    s.setValue(QStringLiteral("durationMs"), spec.durationMs);
    for (const auto& [name, byKey] : values)
        for (const auto& [key, value] : byKey)
            s.setValue(name + QLatin1Char('/') + key, value);
    // Keys nest under the group, as in effects/wave/speed.
    s.endGroup();
}
