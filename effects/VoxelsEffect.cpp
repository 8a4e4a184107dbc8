// Send voxels: every line along the axis holds one voxel at one end; one at a time, chosen at
// random, travels to the other end.
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

#include <algorithm>
#include <array>

namespace effects {

namespace {

class SendVoxels final : public FrameMaker
{
public:
    SendVoxels(const Params& p, const RenderSpec& spec)
        : m_speed(p.integer(QStringLiteral("speed"))),
          m_axis(axisNamed(p.choice(QStringLiteral("axis")))),
          m_random(static_cast<std::uint64_t>(spec.seed))
    {
        for (int& at : m_at)
            at = m_random.chance(0.5) ? Edge - 1 : 0;
    }

    void next(CubeBuffer& cube) override
    {
        // The first frame shows where the voxels start.
        if (m_started)
            step();
        m_started = true;
        cube.fill(0);
        for (int line = 0; line < LayerBytes; ++line)
            light(cube,
                  onAxis(m_axis, m_at[static_cast<std::size_t>(line)], line % Edge, line / Edge));
    }

private:
    void step()
    {
        if (m_moving < 0) {
            m_moving = m_random.below(LayerBytes);
            m_target = m_at[static_cast<std::size_t>(m_moving)] == 0 ? Edge - 1 : 0;
        }
        int& at = m_at[static_cast<std::size_t>(m_moving)];
        at = at < m_target ? std::min(at + m_speed, m_target) : std::max(at - m_speed, m_target);
        if (at == m_target)
            m_moving = -1;
    }

    int m_speed;
    Axis m_axis;
    Random m_random;
    bool m_started = false;
    // Per line across the axis (a + 8b), where along it its voxel is.
    std::array<int, LayerBytes> m_at{};
    int m_moving = -1;
    int m_target = 0;
};

} // namespace

const Effect& voxelsEffect()
{
    static const EffectOf<SendVoxels> effect(
        QStringLiteral("voxels"), QStringLiteral("Send voxels"),
        QStringLiteral("Every column holds one voxel at the top or bottom; random ones travel "
                       "to the other side"),
        {ParamSpec::integer(QStringLiteral("speed"), QStringLiteral("Speed"), 1, Edge - 1, 1,
                            QStringLiteral("steps/frame")),
         ParamSpec::choice(QStringLiteral("axis"), QStringLiteral("Axis"), axisWords(),
                           QStringLiteral("y"))});
    return effect;
}

} // namespace effects
