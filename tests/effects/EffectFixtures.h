#pragma once

// Rendering effects by name for the tests, and reading frames back by the effects' axes.

#include "CubeAxes.h"
#include "Effect.h"
#include "EffectRegistry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace fx {

using effects::Edge;
using effects::lit;

inline std::vector<CubeBuffer> run(const char* name, const QStringList& set, int frames,
                                   std::int64_t seed = 1, int durationMs = 100)
{
    const effects::Effect& e = effects::named(QString::fromLatin1(name));
    effects::RenderSpec spec;
    spec.frames = frames;
    spec.seed = seed;
    spec.durationMs = durationMs;
    return effects::render(e, effects::Params::fromAssignments(e, set), spec);
}

inline int count(const CubeBuffer& cube)
{
    int n = 0;
    for (auto led : cube)
        n += led != 0;
    return n;
}

// Calls fn(x, y, z) for every lit LED.
template <typename Fn> void forLit(const CubeBuffer& cube, Fn fn)
{
    for (int x = 0; x < Edge; ++x)
        for (int y = 0; y < Edge; ++y)
            for (int z = 0; z < Edge; ++z)
                if (lit(cube, x, y, z))
                    fn(x, y, z);
}

// The one lit y of column (x, z), or -1 when it has none or several.
inline int onlyHeight(const CubeBuffer& cube, int x, int z)
{
    int found = -1;
    for (int y = 0; y < Edge; ++y)
        if (lit(cube, x, y, z)) {
            if (found >= 0)
                return -1;
            found = y;
        }
    return found;
}

} // namespace fx
