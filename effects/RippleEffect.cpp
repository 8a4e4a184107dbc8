// Ripple: a radial wave running out from the vertical axis through the centre, one LED high
// per column.
#include "CubeAxes.h"
#include "Effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace effects {

namespace {

class Ripple final : public FrameMaker
{
public:
    Ripple(const Params& p, const RenderSpec& spec)
        : m_k(2 * std::numbers::pi / p.real(QStringLiteral("wavelength"))),
          m_w(2 * std::numbers::pi * p.real(QStringLiteral("speed"))), m_spec(spec)
    {
    }

    void next(CubeBuffer& cube) override
    {
        // Time comes from the frame counter and not from a clock, so each call moves the wave on
        // by one frame.
        const double t = m_spec.secondsAt(m_frame++);
        cube.fill(0);
        for (int x = 0; x < Edge; ++x)
            for (int z = 0; z < Edge; ++z) {
                const double r = std::hypot(x - 3.5, z - 3.5);
                // Subtracting the time term moves a crest to larger r, so the wave runs outwards.
                // With wavelength 6 and t = 0, column (3, 3) has r = 0.707, sin(0.74) = 0.67 and
                // height 5.86, so LED 6 lights.
                const double height = 3.5 + 3.5 * std::sin(m_k * r - m_w * t);
                light(cube, x, std::clamp(static_cast<int>(std::lround(height)), 0, Edge - 1), z);
            }
    }

private:
    double m_k;
    double m_w;
    RenderSpec m_spec;
    int m_frame = 0;
};

} // namespace

const Effect& rippleEffect()
{
    // The wavelength range starts at 1, which keeps the constructor's division away from zero; a
    // speed of 0 gives a still ripple.
    static const EffectOf<Ripple> effect(
        QStringLiteral("ripple"), QStringLiteral("Ripple"),
        QStringLiteral("A radial wave from the centre"),
        {ParamSpec::real(QStringLiteral("wavelength"), QStringLiteral("Wavelength"), 1, 64, 6,
                         QStringLiteral("LEDs"), 1),
         ParamSpec::real(QStringLiteral("speed"), QStringLiteral("Speed"), 0, 20, 1,
                         QStringLiteral("waves/s"))});
    return effect;
}

} // namespace effects
