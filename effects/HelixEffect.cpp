// Helix: a spiral strand around the vertical axis through the centre, turning as time goes.
#include "CubeAxes.h"
#include "Effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace effects {

namespace {

// The strand runs at this distance from the axis, just inside the outer LEDs.
constexpr double StrandRadius = 3.0;

class Helix final : public FrameMaker
{
public:
    Helix(const Params& p, const RenderSpec& spec)
        : m_turns(p.real(QStringLiteral("turns"))), m_speed(p.real(QStringLiteral("speed"))),
          m_spec(spec)
    {
        // A disc of the thickness as radius covers about its area in LEDs.
        const double thickness = p.real(QStringLiteral("thickness"));
        m_crossSection =
            std::clamp(static_cast<int>(std::lround(std::numbers::pi * thickness * thickness)), 1,
                       Edge * Edge);
    }

    void next(CubeBuffer& cube) override
    {
        const double t = m_spec.secondsAt(m_frame++);
        cube.fill(0);
        for (int y = 0; y < Edge; ++y) {
            const double angle = 2 * std::numbers::pi * (m_turns * y / Edge + m_speed * t);
            const double cx = 3.5 + StrandRadius * std::cos(angle);
            const double cz = 3.5 + StrandRadius * std::sin(angle);
            // The strand's cross-section is a set number of LEDs, those nearest it: lit by
            // distance instead, a disc's count of LEDs would change as it passes over the grid
            // and the helix would flicker while it turns.
            std::array<std::pair<double, int>, Edge * Edge> nearest{};
            for (int x = 0; x < Edge; ++x)
                for (int z = 0; z < Edge; ++z)
                    nearest[static_cast<std::size_t>(x * Edge + z)] = {std::hypot(x - cx, z - cz),
                                                                       x * Edge + z};
            std::partial_sort(nearest.begin(), nearest.begin() + m_crossSection, nearest.end());
            for (int k = 0; k < m_crossSection; ++k) {
                const int at = nearest[static_cast<std::size_t>(k)].second;
                light(cube, at / Edge, y, at % Edge);
            }
        }
    }

private:
    double m_turns;
    double m_speed;
    int m_crossSection = 1;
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
