// Sine wave: a surface of height 3.5 + a*sin(k*u + w*t), u running along x, z or the
// diagonal, k = 2*pi / wavelength and w = 2*pi * speed.
#include "CubeAxes.h"
#include "Effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace effects {

namespace {

// Draws the surface as one LED per column of the cube. Wavelength and speed are turned into
// angular factors once, in the constructor, so a frame needs only one sine per column.
class SineWave final : public FrameMaker
{
public:
    SineWave(const Params& p, const RenderSpec& spec)
        : m_amplitude(p.real(QStringLiteral("amplitude"))),
          m_k(2 * std::numbers::pi / p.real(QStringLiteral("wavelength"))),
          m_w(2 * std::numbers::pi * p.real(QStringLiteral("speed"))),
          m_direction(p.choice(QStringLiteral("direction"))), m_spec(spec)
    {
    }

    void next(CubeBuffer& cube) override
    {
        const double t = m_spec.secondsAt(m_frame++);
        cube.fill(0);
        for (int x = 0; x < Edge; ++x)
            for (int z = 0; z < Edge; ++z) {
                // Any direction other than x or z counts as the diagonal. Dividing by sqrt(2)
                // turns x + z into a true distance along it (0 to about 9.9), so the wavelength
                // stays in LED units there too.
                const double u = m_direction == QLatin1String("x") ? x
                                 : m_direction == QLatin1String("z")
                                     ? z
                                     : (x + z) / std::numbers::sqrt2;
                // With amplitude 3.5, wavelength 8 and t = 0, u = 2 gives sin(pi/2) and height 7,
                // and u = 6 gives height 0. The time term is added, so crests run towards smaller
                // u.
                const double height = 3.5 + m_amplitude * std::sin(m_k * u + m_w * t);
                // lround takes halves away from zero: amplitude 0 gives 3.5 everywhere and lights
                // the flat layer 4.
                light(cube, x, std::clamp(static_cast<int>(std::lround(height)), 0, Edge - 1), z);
            }
    }

private:
    double m_amplitude;
    double m_k;
    double m_w;
    QString m_direction;
    RenderSpec m_spec;
    int m_frame = 0;
};

} // namespace

const Effect& waveEffect()
{
    static const EffectOf<SineWave> effect(
        QStringLiteral("wave"), QStringLiteral("Sine wave"),
        QStringLiteral("A surface of height 3.5 + a*sin(k*x + w*t)"),
        {ParamSpec::real(QStringLiteral("amplitude"), QStringLiteral("Amplitude"), 0, 3.5, 3.5,
                         QStringLiteral("LEDs"), 1),
         ParamSpec::real(QStringLiteral("wavelength"), QStringLiteral("Wavelength"), 1, 64, 8,
                         QStringLiteral("LEDs"), 1),
         ParamSpec::real(QStringLiteral("speed"), QStringLiteral("Speed"), 0, 20, 1,
                         QStringLiteral("waves/s")),
         ParamSpec::choice(QStringLiteral("direction"), QStringLiteral("Direction"),
                           {QStringLiteral("x"), QStringLiteral("z"), QStringLiteral("diagonal")},
                           QStringLiteral("x"))});
    return effect;
}

} // namespace effects
