// Sparkle: LEDs light one by one in a random order until the cube is full, then go out in
// another random order, and so on.
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace effects {

namespace {

class Sparkle final : public FrameMaker
{
public:
    Sparkle(const Params& p, const RenderSpec& spec)
        : m_speed(p.integer(QStringLiteral("speed"))),
          m_random(static_cast<std::uint64_t>(spec.seed))
    {
        std::iota(m_order.begin(), m_order.end(), 0);
        shuffle();
    }

    void next(CubeBuffer& cube) override
    {
        const int change = std::min(m_speed, CubeBytes - m_done);
        for (int i = m_done; i < m_done + change; ++i)
            m_lit[static_cast<std::size_t>(m_order[static_cast<std::size_t>(i)])] =
                m_filling ? 1 : 0;
        m_done += change;
        cube = m_lit;
        if (m_done == CubeBytes) {
            m_filling = !m_filling;
            m_done = 0;
            shuffle();
        }
    }

private:
    void shuffle()
    {
        for (int i = CubeBytes - 1; i > 0; --i)
            std::swap(m_order[static_cast<std::size_t>(i)],
                      m_order[static_cast<std::size_t>(m_random.below(i + 1))]);
    }

    int m_speed;
    Random m_random;
    std::array<int, CubeBytes> m_order{};
    CubeBuffer m_lit{};
    bool m_filling = true;
    int m_done = 0; // LEDs of the current order already switched
};

} // namespace

const Effect& sparkleEffect()
{
    static const EffectOf<Sparkle> effect(
        QStringLiteral("sparkle"), QStringLiteral("Sparkle"),
        QStringLiteral("Random LEDs light until the cube is full, then go out at random"),
        {ParamSpec::integer(QStringLiteral("speed"), QStringLiteral("Speed"), 1, CubeBytes, 8,
                            QStringLiteral("LEDs/frame"))});
    return effect;
}

} // namespace effects
