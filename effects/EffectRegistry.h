#pragma once

#include "Effect.h"

#include <vector>

// Every effect the program offers, in the order the window and the converter list them.
namespace effects {

const std::vector<const Effect*>& all();
// nullptr for a name no effect has.
const Effect* byName(const QString& name);
// Throws EffectError naming the unknown name and the names there are.
const Effect& named(const QString& name);

} // namespace effects
