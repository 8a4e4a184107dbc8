// Bouncing ball: a solid sphere flies in a straight line and bounces off the cube's walls.
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace effects {

namespace {

class Ball final : public FrameMaker
{
public:
    Ball(const Params& p, const RenderSpec& spec)
        : m_radius(p.real(QStringLiteral("radius"))), m_spec(spec)
    {
        Random random(static_cast<std::uint64_t>(spec.seed));
        // The walls are the outer LEDs' far sides, half an LED beyond their centres: the
        // sphere touches one when its centre is a radius inside it. Measured from the outer
        // LEDs' centres instead, the outer layer would stay dark and the largest ball would
        // have no room to move at all.
        m_low = m_radius - 0.5;
        m_high = Edge - 0.5 - m_radius;
        for (double& c : m_travelled)
            c = random.between(m_low, m_high);
        // A random direction with a share of the speed on every axis, so the ball visits the
        // whole cube instead of sliding along a wall.
        const double speed = p.real(QStringLiteral("speed"));
        std::array<double, 3> direction{};
        for (double& d : direction)
            d = random.between(0.4, 1.0) * (random.chance(0.5) ? 1 : -1);
        const double length = std::hypot(direction[0], direction[1], direction[2]);
        for (std::size_t axis = 0; axis < 3; ++axis)
            m_velocity[axis] = speed * direction[axis] / length;
    }

    void next(CubeBuffer& cube) override
    {
        if (m_started)
            for (std::size_t axis = 0; axis < 3; ++axis)
                m_travelled[axis] += m_velocity[axis] * (m_spec.durationMs / 1000.0);
        m_started = true;
        std::array<double, 3> centre{};
        for (std::size_t axis = 0; axis < 3; ++axis)
            centre[axis] = fold(m_travelled[axis]);
        cube.fill(0);
        // The LED nearest the centre always lights, so a small ball never vanishes.
        light(cube, static_cast<int>(std::lround(centre[0])),
              static_cast<int>(std::lround(centre[1])), static_cast<int>(std::lround(centre[2])));
        for (int x = 0; x < Edge; ++x)
            for (int y = 0; y < Edge; ++y)
                for (int z = 0; z < Edge; ++z)
                    if (std::hypot(x - centre[0], y - centre[1], z - centre[2]) <= m_radius)
                        light(cube, x, y, z);
    }

private:
    // A straight path folded back at the walls: the bounces of a long frame come out right
    // without stepping through them.
    double fold(double travelled) const
    {
        const double span = m_high - m_low;
        if (span <= 0)
            return (m_low + m_high) / 2;
        double offset = std::fmod(travelled - m_low, 2 * span);
        if (offset < 0)
            offset += 2 * span;
        return m_low + (offset <= span ? offset : 2 * span - offset);
    }

    double m_radius;
    RenderSpec m_spec;
    double m_low = 0;
    double m_high = 0;
    std::array<double, 3> m_travelled{};
    std::array<double, 3> m_velocity{};
    bool m_started = false;
};

} // namespace

const Effect& ballEffect()
{
    static const EffectOf<Ball> effect(
        QStringLiteral("ball"), QStringLiteral("Bouncing ball"),
        QStringLiteral("A sphere bounces inside the cube"),
        {ParamSpec::real(QStringLiteral("radius"), QStringLiteral("Radius"), 0.5, 3.5, 1.5,
                         QStringLiteral("LEDs"), 1),
         ParamSpec::real(QStringLiteral("speed"), QStringLiteral("Speed"), 0, 100, 8,
                         QStringLiteral("LEDs/s"), 1)});
    return effect;
}

} // namespace effects
