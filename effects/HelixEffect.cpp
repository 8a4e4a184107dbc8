// Helix: a spiral strand around the vertical axis through the centre, turning as time goes.
#include "CubeAxes.h"
#include "Effect.h"

#include <cmath>
#include <numbers>

namespace effects {

namespace {

// The strand runs at this distance from the axis, just inside the outer LEDs.
constexpr double StrandRadius = 3.0;

class Helix final : public FrameMaker
{
public:
    Helix(const Params& p, const RenderSpec& spec)
        : m_turns(p.real(QStringLiteral("turns"))), m_speed(p.real(QStringLiteral("speed"))),
          m_thickness(p.real(QStringLiteral("thickness"))), m_spec(spec)
    {
    }

    void next(CubeBuffer& cube) override
    {
        const double t = m_spec.secondsAt(m_frame++);
        cube.fill(0);
        for (int y = 0; y < Edge; ++y) {
            const double angle = 2 * std::numbers::pi * (m_turns * y / Edge + m_speed * t);
            const double cx = 3.5 + StrandRadius * std::cos(angle);
            const double cz = 3.5 + StrandRadius * std::sin(angle);
            // The LED nearest the strand always lights, so a thin strand never breaks.
            light(cube, static_cast<int>(std::lround(cx)), y, static_cast<int>(std::lround(cz)));
            for (int x = 0; x < Edge; ++x)
                for (int z = 0; z < Edge; ++z)
                    if (std::hypot(x - cx, z - cz) <= m_thickness)
                        light(cube, x, y, z);
        }
    }

private:
    double m_turns;
    double m_speed;
    double m_thickness;
    RenderSpec m_spec;
    int m_frame = 0;
};

} // namespace

const Effect& helixEffect()
{
    static const EffectOf<Helix> effect(
        QStringLiteral("helix"), QStringLiteral("Helix"),
        QStringLiteral("A rotating spiral column"),
        {ParamSpec::real(QStringLiteral("turns"), QStringLiteral("Turns over the height"), 0.25, 4,
                         1, QStringLiteral("turns")),
         ParamSpec::real(QStringLiteral("speed"), QStringLiteral("Speed"), 0, 10, 0.5,
                         QStringLiteral("turns/s")),
         ParamSpec::real(QStringLiteral("thickness"), QStringLiteral("Thickness"), 0.5, 3, 1,
                         QStringLiteral("LEDs"), 1)});
    return effect;
}

} // namespace effects
