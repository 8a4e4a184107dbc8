// Rotating plane: a vertical plane through the centre turning about the vertical axis.
#include "CubeAxes.h"
#include "Effect.h"

#include <cmath>
#include <numbers>

namespace effects {

namespace {

// LEDs this close to the plane light: two rows when it lies along the grid, one along a
// diagonal, never a gap.
constexpr double HalfThickness = 0.5 + 1e-9;

class RotatingPlane final : public FrameMaker
{
public:
    RotatingPlane(const Params& p, const RenderSpec& spec)
        : m_speed(p.real(QStringLiteral("speed"))), m_spec(spec)
    {
    }

    void next(CubeBuffer& cube) override
    {
        const double angle = 2 * std::numbers::pi * m_speed * m_spec.secondsAt(m_frame++);
        const double nx = -std::sin(angle);
        const double nz = std::cos(angle);
        cube.fill(0);
        for (int x = 0; x < Edge; ++x)
            for (int z = 0; z < Edge; ++z)
                if (std::abs(nx * (x - 3.5) + nz * (z - 3.5)) <= HalfThickness)
                    for (int y = 0; y < Edge; ++y)
                        light(cube, x, y, z);
    }

private:
    double m_speed;
    RenderSpec m_spec;
    int m_frame = 0;
};

} // namespace

const Effect& turnEffect()
{
    static const EffectOf<RotatingPlane> effect(
        QStringLiteral("turn"), QStringLiteral("Rotating plane"),
        QStringLiteral("A vertical plane turning about the vertical axis"),
        {ParamSpec::real(QStringLiteral("speed"), QStringLiteral("Speed"), 0, 10, 0.5,
                         QStringLiteral("turns/s"))});
    return effect;
}

} // namespace effects
