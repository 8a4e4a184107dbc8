// Fill: the cube fills plane by plane along an axis, then empties from the side it began.
#include "CubeAxes.h"
#include "Effect.h"

namespace effects {

namespace {

class Fill final : public FrameMaker
{
public:
    // Any direction other than "backward" runs forward.
    Fill(const Params& p, const RenderSpec&)
        : m_axis(axisNamed(p.choice(QStringLiteral("axis")))),
          m_backward(p.choice(QStringLiteral("direction")) == QLatin1String("backward"))
    {
    }

    void next(CubeBuffer& cube) override
    {
        // 1 .. 8 planes lit, then 7 .. 0 left: 16 frames a round.
        const int phase = m_frame++ % (2 * Edge);
        // With an edge of 8, phase 3 lights steps 0 to 3 and phase 10 lights steps 3 to 7. At
        // phase 15 first is 8 and last is 7, so the loop does not run and the cube stays dark.
        const int first = phase < Edge ? 0 : phase - Edge + 1;
        const int last = phase < Edge ? phase : Edge - 1;
        cube.fill(0);
        for (int step = first; step <= last; ++step) {
            // Mirrors the step, so backward both fills and empties from the far side: step 0
            // becomes plane 7.
            const int along = m_backward ? Edge - 1 - step : step;
            for (int a = 0; a < Edge; ++a)
                for (int b = 0; b < Edge; ++b)
                    light(cube, onAxis(m_axis, along, a, b));
        }
    }

private:
    Axis m_axis;
    bool m_backward;
    int m_frame = 0;
};

} // namespace

// The static object is built once and lives until the program ends, so callers may keep the
// reference.
const Effect& fillEffect()
{
    static const EffectOf<Fill> effect(
        QStringLiteral("fill"), QStringLiteral("Fill"),
        QStringLiteral("The cube fills layer by layer along an axis, then empties"),
        {ParamSpec::choice(QStringLiteral("axis"), QStringLiteral("Axis"), axisWords(),
                           QStringLiteral("y")),
         ParamSpec::choice(QStringLiteral("direction"), QStringLiteral("Direction"),
                           {QStringLiteral("forward"), QStringLiteral("backward")},
                           QStringLiteral("forward"))});
    return effect;
}

} // namespace effects
