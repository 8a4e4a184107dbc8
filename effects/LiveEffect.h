#pragma once

// Effects that draw live sound: each frame comes from one analysis frame, so they follow the
// music as it plays (the Live sound window) or as a file decodes (the converter), the same
// way for the same blocks. Their parameters are data as every effect's are, so the window and
// the converter build controls and options from them.

#include "Effect.h"
#include "LiveAnalysis.h"

namespace effects {

class LiveMaker
{
public:
    virtual ~LiveMaker() = default;
    // Fills `cube` (every LED written) with the picture for this analysis frame.
    virtual void next(const AnalysisFrame& frame, CubeBuffer& cube) = 0;
};

class LiveEffect : public Effect
{
public:
    // Frames from parameters alone cannot follow sound: always throws EffectError.
    std::unique_ptr<FrameMaker> start(const Params& params, const RenderSpec& spec) const override;
    virtual std::unique_ptr<LiveMaker> startLive(const Params& params,
                                                 std::uint64_t seed) const = 0;
};

template <typename Maker> class LiveEffectOf final : public LiveEffect
{
public:
    LiveEffectOf(QString name, QString title, QString description, std::vector<ParamSpec> params)
        : m_name(std::move(name)), m_title(std::move(title)), m_description(std::move(description)),
          m_params(std::move(params))
    {
    }
    QString name() const override { return m_name; }
    QString title() const override { return m_title; }
    QString description() const override { return m_description; }
    const std::vector<ParamSpec>& params() const override { return m_params; }
    std::unique_ptr<LiveMaker> startLive(const Params& params, std::uint64_t seed) const override
    {
        return std::make_unique<Maker>(params, seed);
    }

private:
    QString m_name;
    QString m_title;
    QString m_description;
    std::vector<ParamSpec> m_params;
};

// The live effects, in the order the window lists them.
const std::vector<const LiveEffect*>& liveEffects();
// nullptr for a name no live effect has.
const LiveEffect* liveEffectByName(const QString& name);

} // namespace effects
