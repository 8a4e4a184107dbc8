// Fireworks: rockets rise one step per frame from random spots on the floor to a random
// height and burst into sparks that fly apart and fall under gravity.
#include "CubeAxes.h"
#include "Effect.h"
#include "Random.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace effects {

namespace {

// In LEDs per frame and per frame squared: a spark's fall becomes visible within a few frames
// and a burst clears the cube in about a second at 10 frames/s.
constexpr double Gravity = 0.12;
constexpr double SlowestSpark = 0.35;
constexpr double FastestSpark = 0.9;
// Counts the frame of the burst too: sparks still inside the cube are drawn for 14 frames and
// cleared on the next.
constexpr int LongestSparkLife = 14;
constexpr int LongestPause = 6;

// Positions stay fractional between frames and are rounded to an LED just for drawing and for the
// test of leaving the cube. Rounding them in place would lose the slow movements.
struct Spark
{
    double x, y, z;
    double vx, vy, vz;
};

// A slot that is reused for one rocket after another. Its stage follows from the fields: sparks
// present means it has burst, otherwise rising means it climbs, otherwise it waits out its pause.
struct Rocket
{
    int pause = 0; // frames until it starts
    bool rising = false;
    int x = 0, y = 0, z = 0, burstAt = 0;
    std::vector<Spark> sparks;
    int sparkLife = 0;
};

class Fireworks final : public FrameMaker
{
public:
    // Random first pauses keep the rockets from all starting together.
    Fireworks(const Params& p, const RenderSpec& spec)
        : m_rockets(static_cast<std::size_t>(p.integer(QStringLiteral("rockets-at-once")))),
          m_burstSize(p.integer(QStringLiteral("burst-size"))),
          m_random(static_cast<std::uint64_t>(spec.seed))
    {
        for (Rocket& r : m_rockets)
            r.pause = m_random.below(LongestPause);
    }

    void next(CubeBuffer& cube) override
    {
        cube.fill(0);
        for (Rocket& r : m_rockets) {
            advance(r);
            if (r.rising)
                light(cube, r.x, r.y, r.z);
            for (const Spark& s : r.sparks)
                light(cube, static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)),
                      static_cast<int>(std::lround(s.z)));
        }
    }

private:
    // Takes a rocket one step through pause, climb and burst, at most one stage change per frame.
    // The sparks are tested first because a burst rocket is no longer rising and would otherwise
    // count as waiting.
    void advance(Rocket& r)
    {
        if (!r.sparks.empty()) {
            if (--r.sparkLife <= 0) {
                r.sparks.clear();
                r.pause = m_random.below(LongestPause);
                return;
            }
            // Moves the sparks and drops those whose rounded position has left the cube. Gravity
            // acts after the move: a vy of 0.5 climbs 0.5, then 0.38, then 0.26.
            std::erase_if(r.sparks, [](Spark& s) {
                s.x += s.vx;
                s.y += s.vy;
                s.z += s.vz;
                s.vy -= Gravity;
                return !inside(static_cast<int>(std::lround(s.x)),
                               static_cast<int>(std::lround(s.y)),
                               static_cast<int>(std::lround(s.z)));
            });
            // The last spark may leave before sparkLife runs out. The old pause has counted down
            // to 0 by now, so without a new one the next rocket would start on the following
            // frame.
            if (r.sparks.empty())
                r.pause = m_random.below(LongestPause);
            return;
        }
        if (r.rising) {
            // The rocket is drawn at its burst height for one frame before it bursts: with burstAt
            // 5 it shows at heights 0 to 5, then the sparks replace it.
            if (r.y < r.burstAt) {
                ++r.y;
                return;
            }
            burst(r);
            return;
        }
        if (r.pause > 0) {
            --r.pause;
            return;
        }
        r.rising = true;
        r.x = 1 + m_random.below(Edge - 2);
        r.z = 1 + m_random.below(Edge - 2);
        r.y = 0;
        r.burstAt = Edge / 2 + m_random.below(Edge / 2);
    }

    void burst(Rocket& r)
    {
        r.rising = false;
        r.sparkLife = LongestSparkLife;
        r.sparks.clear();
        // The sparks all start at the rocket's own LED and spread from the next frame on. The
        // order of the random draws is part of the result: changing it changes the frames a seed
        // gives.
        for (int i = 0; i < m_burstSize; ++i) {
            // Directions evenly over the sphere, a little more upward than down.
            const double up = m_random.between(-0.6, 1.0);
            const double around = m_random.between(0, 2 * std::numbers::pi);
            // The horizontal share of a direction of length 1: up 0.6 leaves 0.8, so a speed of
            // 0.5 gives 0.3 upward and 0.4 sideways. It needs up within -1 to 1.
            const double flat = std::sqrt(1 - up * up);
            const double speed = m_random.between(SlowestSpark, FastestSpark);
            r.sparks.push_back({double(r.x), double(r.y), double(r.z),
                                speed * flat * std::cos(around), speed * up,
                                speed * flat * std::sin(around)});
        }
    }

    std::vector<Rocket> m_rockets;
    int m_burstSize;
    // Shared by the rockets, so the order in which they advance also decides which numbers each
    // one gets.
    Random m_random;
};

} // namespace

const Effect& fireworksEffect()
{
    // The keys must match those the Fireworks constructor reads.
    static const EffectOf<Fireworks> effect(
        QStringLiteral("fireworks"), QStringLiteral("Fireworks"),
        QStringLiteral("Rockets rise from random spots and burst into sparks that fall under "
                       "gravity"),
        {ParamSpec::integer(QStringLiteral("rockets-at-once"), QStringLiteral("Rockets at once"), 1,
                            8, 2),
         ParamSpec::integer(QStringLiteral("burst-size"), QStringLiteral("Burst size"), 4, 64, 24,
                            QStringLiteral("sparks"))});
    return effect;
}

} // namespace effects
