// Box: a box grows from a corner (a new one, at random, each time) or from the centre to the
// whole cube and shrinks back, as its edges or as a solid.
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

namespace effects {

namespace {

class Box final : public FrameMaker
{
public:
    Box(const Params& p, const RenderSpec& spec)
        : m_filled(p.choice(QStringLiteral("style")) == QLatin1String("filled")),
          m_fromCentre(p.choice(QStringLiteral("origin")) == QLatin1String("centre")),
          m_random(static_cast<std::uint64_t>(spec.seed))
    {
    }

    void next(CubeBuffer& cube) override
    {
        // From a corner the edge grows 1, 2 .. 8 and shrinks 7 .. 2; from the centre it grows
        // 2, 4 .. 8 and shrinks 6, 4, each side by one LED per frame.
        const int steps = m_fromCentre ? Edge / 2 : Edge;
        const int period = 2 * (steps - 1);
        const int phase = m_frame % period;
        if (phase == 0)
            m_corner = m_random.below(8);
        ++m_frame;
        const int grown = phase < steps ? phase + 1 : period - phase + 1;
        int low[3];
        int high[3];
        for (int axis = 0; axis < 3; ++axis) {
            if (m_fromCentre) {
                low[axis] = Edge / 2 - grown;
                high[axis] = Edge / 2 - 1 + grown;
            } else if (m_corner & (1 << axis)) {
                low[axis] = Edge - grown;
                high[axis] = Edge - 1;
            } else {
                low[axis] = 0;
                high[axis] = grown - 1;
            }
        }
        cube.fill(0);
        for (int x = low[0]; x <= high[0]; ++x)
            for (int y = low[1]; y <= high[1]; ++y)
                for (int z = low[2]; z <= high[2]; ++z) {
                    // An edge LED lies on the box's faces in at least two axes.
                    const int onFaces = (x == low[0] || x == high[0]) +
                                        (y == low[1] || y == high[1]) +
                                        (z == low[2] || z == high[2]);
                    if (m_filled || onFaces >= 2)
                        light(cube, x, y, z);
                }
    }

private:
    bool m_filled;
    bool m_fromCentre;
    Random m_random;
    int m_frame = 0;
    int m_corner = 0; // bit 0: right, bit 1: top, bit 2: back
};

} // namespace

const Effect& boxEffect()
{
    static const EffectOf<Box> effect(
        QStringLiteral("box"), QStringLiteral("Box"),
        QStringLiteral("A box grows from a corner or the centre and shrinks back"),
        {ParamSpec::choice(QStringLiteral("style"), QStringLiteral("Style"),
                           {QStringLiteral("wireframe"), QStringLiteral("filled")},
                           QStringLiteral("wireframe")),
         ParamSpec::choice(QStringLiteral("origin"), QStringLiteral("Origin"),
                           {QStringLiteral("corner"), QStringLiteral("centre")},
                           QStringLiteral("corner"))});
    return effect;
}

} // namespace effects
