// Formula: the user's JavaScript decides for every LED and frame whether it is lit.
#include "Effect.h"
#include "FormulaEngine.h"

namespace effects {

namespace {

const QString ExpressionKey = QStringLiteral("expression");

class Formula final : public FrameMaker
{
public:
    Formula(const Params& p, const RenderSpec& spec)
        : m_engine(p.text(ExpressionKey), static_cast<std::uint64_t>(spec.seed)), m_spec(spec)
    {
    }

    void next(CubeBuffer& cube) override
    {
        m_engine.frame(cube, m_spec.secondsAt(m_frame), m_frame);
        ++m_frame;
    }
    void interrupt() override { m_engine.interrupt(); }

private:
    FormulaEngine m_engine;
    RenderSpec m_spec;
    int m_frame = 0;
};

class FormulaEffect final : public EffectOf<Formula>
{
public:
    using EffectOf<Formula>::EffectOf;
    void check(const Params& params) const override
    {
        // Compiling is the check; the engine's first frame runs only when frames are made.
        FormulaEngine(params.text(ExpressionKey), 0);
    }
};

} // namespace

const Effect& formulaEffect()
{
    static const FormulaEffect effect(
        QStringLiteral("formula"), QStringLiteral("Formula"),
        QStringLiteral("lit(x, y, z, t, frame) in JavaScript: an expression or a function body"),
        {ParamSpec::text(ExpressionKey, QStringLiteral("lit(x, y, z, t, frame) ="), 10000,
                         QStringLiteral("y == Math.round(3.5 + 3.5*Math.sin(x/2 + t*4))"), true)});
    return effect;
}

} // namespace effects
