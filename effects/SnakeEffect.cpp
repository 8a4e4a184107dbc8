// Snake: a snake of a given length walks at random through the cube, one LED per frame,
// never leaving it and never crossing itself. It starts as one LED and grows to its length.
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

#include <algorithm>
#include <deque>

namespace effects {

namespace {

constexpr Point Steps[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

class Snake final : public FrameMaker
{
public:
    Snake(const Params& p, const RenderSpec& spec)
        : m_length(static_cast<std::size_t>(p.integer(QStringLiteral("length")))),
          m_random(static_cast<std::uint64_t>(spec.seed))
    {
        m_body.push_back({m_random.below(Edge), m_random.below(Edge), m_random.below(Edge)});
        m_occupied[index(m_body.front())] = 1;
    }

    void next(CubeBuffer& cube) override
    {
        if (m_started && !advance()) {
            // Boxed in at the head: the tail leads from now on. Boxed in at both ends (a coil
            // in a corner), it waits a frame; the ends move apart as nothing else does.
            std::reverse(m_body.begin(), m_body.end());
            advance();
        }
        m_started = true;
        cube.fill(0);
        for (const Point& p : m_body)
            light(cube, p);
    }

private:
    static std::size_t index(Point p) { return ledIndex(p.x, p.y, p.z); }

    // Moves the head (the front) to a random free neighbour; false when there is none.
    bool advance()
    {
        const Point head = m_body.front();
        Point free[6];
        int count = 0;
        for (const Point& s : Steps) {
            const Point n{head.x + s.x, head.y + s.y, head.z + s.z};
            if (inside(n.x, n.y, n.z) && !m_occupied[index(n)])
                free[count++] = n;
        }
        if (count == 0)
            return false;
        const Point chosen = free[m_random.below(count)];
        m_body.push_front(chosen);
        m_occupied[index(chosen)] = 1;
        if (m_body.size() > m_length) {
            m_occupied[index(m_body.back())] = 0;
            m_body.pop_back();
        }
        return true;
    }

    std::size_t m_length;
    Random m_random;
    bool m_started = false;
    std::deque<Point> m_body;
    CubeBuffer m_occupied{};
};

} // namespace

const Effect& snakeEffect()
{
    static const EffectOf<Snake> effect(
        QStringLiteral("snake"), QStringLiteral("Snake"),
        QStringLiteral("A snake walks at random, never crossing itself or leaving the cube"),
        {ParamSpec::integer(QStringLiteral("length"), QStringLiteral("Length"), 2, 64, 8,
                            QStringLiteral("LEDs"))});
    return effect;
}

} // namespace effects
