#pragma once

#include "CubeModel.h"
#include "Params.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace effects {

// What every effect is made for besides its own parameters.
struct RenderSpec
{
    static constexpr int MinFrames = 1;
    static constexpr int MaxFrames = 10000;
    static constexpr int MinDurationMs = 1;
    static constexpr int MaxDurationMs = 65535;
    static constexpr std::int64_t MaxSeed = 2147483647;

    int frames = 100;
    int durationMs = 100;
    std::int64_t seed = 1;

    // Throws EffectError naming the value that is out of range.
    void check() const;
    // Seconds from the effect's start to frame `frame`.
    double secondsAt(int frame) const { return frame * (durationMs / 1000.0); }
};

// Makes one run of an effect's frames, in order from frame 0; an effect with state (drops,
// sparks, a snake) carries it from one frame to the next. Frames past RenderSpec::frames
// continue the same way.
class FrameMaker
{
public:
    virtual ~FrameMaker() = default;
    // Fills `cube` with the next frame (every LED written). Throws EffectError when the
    // frame cannot be made (a formula that fails at run time).
    virtual void next(CubeBuffer& cube) = 0;
    // Asks a frame in progress on another thread to stop soon; next() then throws. Only
    // effects whose frames can take long need it.
    virtual void interrupt() {}
};

// One effect: its name, its parameters as data, and its frames for a parameter set, frame
// count and seed. The same inputs always give the same frames.
class Effect
{
public:
    virtual ~Effect() = default;

    virtual QString name() const = 0;  // the command line's name: "rain"
    virtual QString title() const = 0; // the window's name: "Rain"
    virtual QString description() const = 0;
    virtual const std::vector<ParamSpec>& params() const = 0;

    const ParamSpec* param(const QString& key) const;
    // Both names, as the window lists it: "Plane sweep (plane)". Whoever learnt an effect in
    // the window finds it in the converter's list and the other way round.
    QString listName() const;

    // Throws EffectError when these values cannot make frames although each is in range
    // (a formula that does not compile). Cheap enough to run on every keystroke.
    virtual void check(const Params& params) const;
    // The maker of frames 0, 1, 2, ... Throws as check() does.
    virtual std::unique_ptr<FrameMaker> start(const Params& params,
                                              const RenderSpec& spec) const = 0;
};

// All of a run's frames at once, for the converter and the tests.
std::vector<CubeBuffer> render(const Effect& effect, const Params& params, const RenderSpec& spec);

// An effect whose frames come from a FrameMaker type constructed from the parameters and the
// run (RenderSpec): each effect's file defines its maker and one of these.
template <typename Maker> class EffectOf : public Effect
{
public:
    EffectOf(QString name, QString title, QString description, std::vector<ParamSpec> params)
        : m_name(std::move(name)), m_title(std::move(title)), m_description(std::move(description)),
          m_params(std::move(params))
    {
    }
    QString name() const override { return m_name; }
    QString title() const override { return m_title; }
    QString description() const override { return m_description; }
    const std::vector<ParamSpec>& params() const override { return m_params; }
    std::unique_ptr<FrameMaker> start(const Params& params, const RenderSpec& spec) const override
    {
        return std::make_unique<Maker>(params, spec);
    }

private:
    QString m_name;
    QString m_title;
    QString m_description;
    std::vector<ParamSpec> m_params;
};

} // namespace effects
