// Plane sweep: a full plane moves across the cube one step per frame, then back (or starts
// over at the other side).
#include "CubeAxes.h"
#include "Effect.h"

namespace effects {

namespace {

class PlaneSweep final : public FrameMaker
{
public:
    PlaneSweep(const Params& p, const RenderSpec&)
        : m_axis(axisNamed(p.choice(QStringLiteral("axis")))),
          m_bounce(p.flag(QStringLiteral("bounce")))
    {
    }

    void next(CubeBuffer& cube) override
    {
        // Bouncing, the ends are shown once per pass: 0 1 .. 7 6 .. 1 0 1 ..
        constexpr int BouncePeriod = 2 * (Edge - 1);
        int at = m_frame % (m_bounce ? BouncePeriod : Edge);
        if (at >= Edge)
            at = BouncePeriod - at;
        ++m_frame;
        cube.fill(0);
        for (int a = 0; a < Edge; ++a)
            for (int b = 0; b < Edge; ++b)
                light(cube, onAxis(m_axis, at, a, b));
    }

private:
    Axis m_axis;
    bool m_bounce;
    int m_frame = 0;
};

} // namespace

const Effect& planeEffect()
{
    static const EffectOf<PlaneSweep> effect(
        QStringLiteral("plane"), QStringLiteral("Plane sweep"),
        QStringLiteral("A full plane moves across the cube and back"),
        {ParamSpec::choice(QStringLiteral("axis"), QStringLiteral("Axis"), axisWords(),
                           QStringLiteral("x")),
         ParamSpec::flag(QStringLiteral("bounce"), QStringLiteral("Bounce (else wrap)"), true)});
    return effect;
}

} // namespace effects
