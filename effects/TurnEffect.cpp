// Rotating plane: a vertical plane through the centre turning about the vertical axis.
#include "CubeAxes.h"
#include "Effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace effects {

namespace {

// The two LEDs of a row that straddle the point `along` (0 .. 7) where the plane crosses it.
// Two in every row of the axis the plane runs closer to, at every angle: lit by distance
// instead, the plane would be two rows thick along the grid and one on a diagonal, and its
// brightness would pulse four times a turn. A point exactly on an LED takes the neighbour
// towards the centre, so the plane stays symmetric about the vertical axis.
int firstOfPair(double along)
{
    return along <= 3.5 ? static_cast<int>(std::floor(along))
                        : static_cast<int>(std::ceil(along - 1));
}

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
        const double s = std::sin(angle);
        const double c = std::cos(angle);
        cube.fill(0);
        // The plane holds the points (3.5 + d*c, 3.5 + d*s) in x and z. Each row of the axis
        // it runs closer to gets its pair; the rows past the centre mirror the ones before, so
        // rounding cannot make the two halves differ.
        const bool alongX = std::abs(c) >= std::abs(s);
        const double slope = alongX ? s / c : c / s;
        for (int row = 0; row < Edge / 2; ++row) {
            const int first = std::clamp(firstOfPair(3.5 + slope * (row - 3.5)), 0, Edge - 2);
            for (int across : {first, first + 1})
                for (int y = 0; y < Edge; ++y) {
                    const int mirrorRow = Edge - 1 - row;
                    const int mirrorAcross = Edge - 1 - across;
                    if (alongX) {
                        light(cube, row, y, across);
                        light(cube, mirrorRow, y, mirrorAcross);
                    } else {
                        light(cube, across, y, row);
                        light(cube, mirrorAcross, y, mirrorRow);
                    }
                }
        }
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
