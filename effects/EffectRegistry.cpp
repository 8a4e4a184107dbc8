/*
 * Gathers the effects into one fixed list and finds them by name. byName() scans the list from
 * all() and leaves a miss to its caller, while named() builds on it and turns the miss into an
 * exception.
 */
#include "EffectRegistry.h"

#include <QStringList>

namespace effects {

// Each effect's file defines one of these; adding an effect is its file and one line in the
// list below.
const Effect& rainEffect();
const Effect& planeEffect();
const Effect& voxelsEffect();
const Effect& boxEffect();
const Effect& waveEffect();
const Effect& rippleEffect();
const Effect& helixEffect();
const Effect& fireworksEffect();
const Effect& snakeEffect();
const Effect& sparkleEffect();
const Effect& textEffect();
const Effect& ballEffect();
const Effect& turnEffect();
const Effect& fillEffect();
const Effect& formulaEffect();

const std::vector<const Effect*>& all()
{
    // Built on the first call, not at program start, so it does not depend on the order in which
    // other files' static objects are initialised.
    static const std::vector<const Effect*> list{
        &rainEffect(),   &planeEffect(), &voxelsEffect(),    &boxEffect(),   &waveEffect(),
        &rippleEffect(), &helixEffect(), &fireworksEffect(), &snakeEffect(), &sparkleEffect(),
        &textEffect(),   &ballEffect(),  &turnEffect(),      &fillEffect(),  &formulaEffect(),
    };
    return list;
}

const Effect* byName(const QString& name)
{
    for (const Effect* e : all())
        if (e->name() == name)
            return e;
    return nullptr;
}

const Effect& named(const QString& name)
{
    if (const Effect* e = byName(name))
        return *e;
    QStringList names;
    for (const Effect* e : all())
        names << e->name();
    // Both texts go in through one arg() call, so a "%2" inside the unknown name is not taken for
    // a placeholder.
    throw EffectError(QStringLiteral("there is no effect %1; there are %2")
                          .arg(quoted(name), names.join(QStringLiteral(", "))));
}

} // namespace effects
