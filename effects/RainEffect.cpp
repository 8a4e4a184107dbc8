// Rain: drops start on the top layer and fall one step per frame (or rise from the bottom).
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace effects {

namespace {

class Rain final : public FrameMaker
{
public:
    Rain(const Params& p, const RenderSpec& spec)
        : m_density(p.integer(QStringLiteral("density"))),
          m_up(p.choice(QStringLiteral("direction")) == QLatin1String("up")),
          m_random(static_cast<std::uint64_t>(spec.seed))
    {
        std::iota(m_columns.begin(), m_columns.end(), 0);
    }

    void next(CubeBuffer& cube) override
    {
        // Heights count from where drops start, so up is the same fall mirrored.
        if (m_started)
            std::rotate(m_heights.rbegin(), m_heights.rbegin() + 1, m_heights.rend());
        m_started = true;
        m_heights[0].fill(0);
        // `density` distinct columns, by a partial shuffle.
        for (int i = 0; i < m_density; ++i)
            std::swap(m_columns[static_cast<std::size_t>(i)],
                      m_columns[static_cast<std::size_t>(i + m_random.below(LayerBytes - i))]);
        for (int i = 0; i < m_density; ++i)
            m_heights[0][static_cast<std::size_t>(m_columns[static_cast<std::size_t>(i)])] = 1;

        cube.fill(0);
        for (int fallen = 0; fallen < Edge; ++fallen) {
            const int y = m_up ? fallen : Edge - 1 - fallen;
            for (int column = 0; column < LayerBytes; ++column)
                if (m_heights[static_cast<std::size_t>(fallen)][static_cast<std::size_t>(column)])
                    light(cube, column % Edge, y, column / Edge);
        }
    }

private:
    int m_density;
    bool m_up;
    Random m_random;
    bool m_started = false;
    // m_heights[k]: the drops k steps below (or above) where they started, per column x + 8z.
    std::array<std::array<std::uint8_t, LayerBytes>, Edge> m_heights{};
    std::array<int, LayerBytes> m_columns{};
};

} // namespace

const Effect& rainEffect()
{
    static const EffectOf<Rain> effect(
        QStringLiteral("rain"), QStringLiteral("Rain"),
        QStringLiteral("Drops start on the top layer and fall one step per frame"),
        {ParamSpec::integer(QStringLiteral("density"), QStringLiteral("Density"), 1, LayerBytes, 4,
                            QStringLiteral("drops/frame")),
         ParamSpec::choice(QStringLiteral("direction"), QStringLiteral("Direction"),
                           {QStringLiteral("down"), QStringLiteral("up")},
                           QStringLiteral("down"))});
    return effect;
}

} // namespace effects
