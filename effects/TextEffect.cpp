// Text: a string from the font scrolls right to left across the front face, or around the
// four side faces, as deep into the cube as asked.
#include "CubeAxes.h"
#include "Effect.h"
#include "Font8x8.h"

#include <cmath>
#include <vector>

namespace effects {

namespace {

// The ring of the four side faces, each seen from outside and read left to right: the front
// (x 0..6 at z 0), the right (z 0..6 at x 7), the back (x 7..1 at z 7), the left (z 7..1 at
// x 0). The text enters and leaves where the left face meets the front.
constexpr int RingLength = 4 * (Edge - 1);

struct Column
{
    int x, z;   // the outside LED
    int dx, dz; // one step inwards
};

Column ringColumn(int p)
{
    const int side = p / (Edge - 1);
    const int k = p % (Edge - 1);
    switch (side) {
    case 0:
        return {k, 0, 0, 1};
    case 1:
        return {Edge - 1, k, -1, 0};
    case 2:
        return {Edge - 1 - k, Edge - 1, 0, -1};
    default:
        return {0, Edge - 1 - k, 1, 0};
    }
}

class Text final : public FrameMaker
{
public:
    Text(const Params& p, const RenderSpec& spec)
        : m_strip(font::columns(p.text(QStringLiteral("text")))),
          m_around(p.choice(QStringLiteral("path")) == QLatin1String("around")),
          m_speed(p.real(QStringLiteral("speed"))), m_depth(p.integer(QStringLiteral("depth"))),
          m_spec(spec)
    {
    }

    void next(CubeBuffer& cube) override
    {
        cube.fill(0);
        const int shown = m_around ? RingLength : Edge;
        // One pass: the first column enters at the last position, the last leaves the first.
        const auto period = static_cast<std::int64_t>(m_strip.size()) + shown - 1;
        const auto moved =
            static_cast<std::int64_t>(std::floor(m_spec.secondsAt(m_frame++) * m_speed + 1e-9));
        const std::int64_t offset = moved % period;
        for (int p = 0; p < shown; ++p) {
            const std::int64_t k = offset + p - (shown - 1);
            if (k < 0 || k >= static_cast<std::int64_t>(m_strip.size()))
                continue;
            const std::uint8_t bits = m_strip[static_cast<std::size_t>(k)];
            const Column c = m_around ? ringColumn(p) : Column{p, 0, 0, 1};
            for (int row = 0; row < font::Height; ++row) {
                if (!(bits & (1u << row)))
                    continue;
                for (int d = 0; d < m_depth; ++d)
                    light(cube, c.x + d * c.dx, Edge - 1 - row, c.z + d * c.dz);
            }
        }
    }

private:
    std::vector<std::uint8_t> m_strip;
    bool m_around;
    double m_speed;
    int m_depth;
    RenderSpec m_spec;
    int m_frame = 0;
};

ParamSpec textSpec()
{
    ParamSpec spec = ParamSpec::text(QStringLiteral("text"), QStringLiteral("Text"), 256,
                                     QStringLiteral("Vellmoor"));
    spec.textRule = font::missingCharacter;
    return spec;
}

} // namespace

const Effect& textEffect()
{
    static const EffectOf<Text> effect(
        QStringLiteral("text"), QStringLiteral("Text"),
        QStringLiteral("A string scrolls across the front face or around the four side faces"),
        {textSpec(),
         ParamSpec::choice(QStringLiteral("path"), QStringLiteral("Path"),
                           {QStringLiteral("front"), QStringLiteral("around")},
                           QStringLiteral("front")),
         ParamSpec::real(QStringLiteral("speed"), QStringLiteral("Speed"), 0.5, 200, 10,
                         QStringLiteral("columns/s"), 1),
         ParamSpec::integer(QStringLiteral("depth"), QStringLiteral("Depth"), 1, Edge, 1,
                            QStringLiteral("layers"))});
    return effect;
}

} // namespace effects
