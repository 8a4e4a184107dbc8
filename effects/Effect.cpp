/*
 * Checks a run's limits, looks up an effect's parameters and renders a whole run into memory.
 * render() checks the spec first, then lets a single maker fill the cubes in frame order, because
 * a maker may carry state from one frame to the next.
 */
#include "Effect.h"

namespace effects {

void RenderSpec::check() const
{
    if (frames < MinFrames || frames > MaxFrames)
        throw EffectError(QStringLiteral("frames must be from %1 to %2, not %3")
                              .arg(MinFrames)
                              .arg(MaxFrames)
                              .arg(frames));
    if (durationMs < MinDurationMs || durationMs > MaxDurationMs)
        throw EffectError(QStringLiteral("duration must be from %1 to %2 ms, not %3")
                              .arg(MinDurationMs)
                              .arg(MaxDurationMs)
                              .arg(durationMs));
    if (seed < 0 || seed > MaxSeed)
        throw EffectError(
            QStringLiteral("seed must be from 0 to %1, not %2").arg(MaxSeed).arg(seed));
}

// The result points into the vector params() returns and lives no longer than that; an unknown key
// gives nullptr.
const ParamSpec* Effect::param(const QString& key) const
{
    for (const ParamSpec& spec : params())
        if (spec.key == key)
            return &spec;
    return nullptr;
}

QString Effect::listName() const
{
    return QStringLiteral("%1 (%2)").arg(title(), name());
}

void Effect::check(const Params&) const
{
}

std::vector<CubeBuffer> render(const Effect& effect, const Params& params, const RenderSpec& spec)
{
    // Has to precede the cast below, where a negative frame count would become an enormous size.
    spec.check();
    std::unique_ptr<FrameMaker> maker = effect.start(params, spec);
    std::vector<CubeBuffer> frames(static_cast<std::size_t>(spec.frames));
    for (CubeBuffer& cube : frames)
        maker->next(cube);
    return frames;
}

} // namespace effects
