// The live effects. Time inside them is the analysis frames' own (their block lengths), never
// the wall clock, so the same blocks give the same frames live and offline.
#include "CubeAxes.h"
#include "LiveEffect.h"
#include "Random.h"
#include "SoundMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

// Sealed off here rather than left to each effect: title() is virtual, so the one message names
// whichever effect was asked, and makers are obtained through startLive() instead.
std::unique_ptr<FrameMaker> LiveEffect::start(const Params&, const RenderSpec&) const
{
    throw EffectError(QStringLiteral("%1 follows sound; give it a sound file").arg(title()));
}

namespace {

// A value that jumps up with the sound and falls back to 0 within decayMs of silence.
float decayed(float value, double blockMs, double decayMs)
{
    const float left = value - static_cast<float>(blockMs / decayMs);
    // What rounding leaves of a value that has fallen its whole way is nothing.
    return left > 1e-4f ? left : 0.0f;
}

// 0..1 to a column of 0..8 LEDs; a full band lights all eight, any sound at all one.
int heightOf(float value)
{
    // Subtracting 1e-4 before rounding up keeps a float error from adding an LED: 0.5 gives 3.9999
    // and so 4, where 4.0000002 would have given 5. What decayed() leaves above zero is still
    // large enough here to light one LED.
    return std::clamp(static_cast<int>(std::ceil(value * Edge - 1e-4f)), 0, Edge);
}

// --- Spectrum: the music mode's picture from live sound ---------------------------------

class SpectrumMaker final : public LiveMaker
{
public:
    // The picture is kept between calls because each frame adds just one layer to it; the caller's
    // cube receives a copy.
    SpectrumMaker(const Params&, std::uint64_t) { m_cube.fill(0); }
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        SpectrumBuffer spectrum{};
        std::copy(frame.magnitudes.begin(), frame.magnitudes.end(), spectrum.begin());
        // Scroll first, then fill: in the other order the new layer would be moved off the front
        // before it was shown. This happens once per analysis frame, so the travel speed follows
        // the block length.
        ScrollCubeBack(m_cube);
        FillFrontLayer(m_cube, BandsFromSpectrum(spectrum));
        cube = m_cube;
    }

private:
    CubeBuffer m_cube{};
};

// --- Columns: a 3D equaliser, bands left to right, history front to back ----------------

class ColumnsMaker final : public LiveMaker
{
public:
    ColumnsMaker(const Params& p, std::uint64_t)
        : m_decayMs(p.integer(QStringLiteral("decay-ms"))),
          m_stepMs(p.integer(QStringLiteral("step-ms")))
    {
    }
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        m_sinceStep += frame.blockMs;
        if (m_sinceStep >= m_stepMs) {
            // Keeping the remainder holds the average pace. With 60 ms steps and 23.2 ms blocks,
            // the third block reaches 69.6, steps, and carries 9.6 on. A block longer than several
            // steps still moves the history by one.
            m_sinceStep = std::fmod(m_sinceStep, m_stepMs);
            // The ranges overlap and shift towards the end, hence the backward move; the oldest
            // row is overwritten. Row 0 still holds its old values afterwards, so it is cleared to
            // let the new step start from its own sound.
            std::move_backward(m_history.begin(), m_history.end() - 1, m_history.end());
            m_history[0].fill(0);
        }
        // Every row keeps falling as it travels back. Decaying before the new bands are merged
        // lets a band that reads 1 now show its full height in this frame.
        for (auto& depth : m_history)
            for (float& v : depth)
                v = decayed(v, frame.blockMs, m_decayMs);
        for (int b = 0; b < LiveBands; ++b)
            m_history[0][b] = std::max(m_history[0][b], frame.bands[b]);
        cube.fill(0);
        for (int z = 0; z < Edge; ++z)
            for (int x = 0; x < Edge; ++x)
                for (int y = 0; y < heightOf(m_history[z][x]); ++y)
                    light(cube, x, y, z);
    }

private:
    double m_decayMs;
    double m_stepMs;
    double m_sinceStep = 0;
    std::array<std::array<float, LiveBands>, Edge> m_history{};
};

// --- Pulse: a sphere whose radius follows the level -------------------------------------

class PulseMaker final : public LiveMaker
{
public:
    PulseMaker(const Params& p, std::uint64_t) : m_decayMs(p.integer(QStringLiteral("decay-ms"))) {}
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        // A louder block takes over at once, while a quieter one lets the old level sink, so the
        // sphere jumps out and shrinks gradually.
        m_level = std::max(decayed(m_level, frame.blockMs, m_decayMs), frame.level);
        cube.fill(0);
        // From the eight centre LEDs to the sphere touching the faces, one LED thick.
        if (m_level <= 0)
            return;
        // At a level near 0 the radius is 0.9, and the eight centre LEDs, 0.87 from the middle,
        // are the only ones in reach. At 1 it is 4.0, which takes in the middle of each face at
        // 3.57.
        const double radius = 0.9 + m_level * 3.1;
        for (int z = 0; z < Edge; ++z)
            for (int y = 0; y < Edge; ++y)
                for (int x = 0; x < Edge; ++x) {
                    const double d = std::sqrt((x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5) +
                                               (z - 3.5) * (z - 3.5));
                    // The inner limit makes the sphere hollow: once the radius passes about 1.87,
                    // at a level near 0.31, the centre LEDs go dark.
                    if (d <= radius + 0.25 && d >= radius - 1.0)
                        light(cube, x, y, z);
                }
    }

private:
    double m_decayMs;
    float m_level = 0;
};

// --- Beat ripple: a ring spreading from the centre on each beat -------------------------

class BeatRippleMaker final : public LiveMaker
{
public:
    BeatRippleMaker(const Params& p, std::uint64_t) : m_speed(p.integer(QStringLiteral("speed"))) {}
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        // Existing rings move before a new one is added, so a beat's own frame shows its ring at
        // radius 0.
        for (double& r : m_rings)
            r += m_speed * frame.blockMs / 1000.0;
        // The corner columns lie 4.95 from the centre and a ring reaches 0.5 to either side, so
        // beyond 5.45 it lights nothing and can be dropped.
        std::erase_if(m_rings, [](double r) { return r > 6.0; });
        if (frame.beat)
            m_rings.push_back(0.0);
        cube.fill(0);
        for (double r : m_rings)
            for (int z = 0; z < Edge; ++z)
                for (int x = 0; x < Edge; ++x) {
                    const double d = std::hypot(x - 3.5, z - 3.5);
                    // The innermost columns are 0.71 from the centre, too far for a ring of radius
                    // 0 to touch. The second condition lights them anyway, so the beat is visible
                    // at once instead of after the ring has grown to about 0.21.
                    if (std::abs(d - r) <= 0.5 || (r < 0.75 && d < 1.0))
                        for (int y = 3; y <= 4; ++y)
                            light(cube, x, y, z);
                }
    }

private:
    double m_speed; // LEDs per second
    std::vector<double> m_rings;
};

// --- Waterfall: the spectrum's outline on the front layer, older ones behind ------------

class WaterfallMaker final : public LiveMaker
{
public:
    WaterfallMaker(const Params& p, std::uint64_t) : m_stepMs(p.integer(QStringLiteral("step-ms")))
    {
        m_cube.fill(0);
    }
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        // Gathers each band's peak over all blocks of a step; otherwise a short sound between two
        // steps would never be drawn.
        for (int b = 0; b < LiveBands; ++b)
            m_loudest[b] = std::max(m_loudest[b], frame.bands[b]);
        m_sinceStep += frame.blockMs;
        if (m_sinceStep >= m_stepMs) {
            m_sinceStep = std::fmod(m_sinceStep, m_stepMs);
            ScrollCubeBack(m_cube);
            for (int x = 0; x < Edge; ++x) {
                const int h = heightOf(m_loudest[x]);
                // Just the top LED of the column is lit, which gives an outline; a silent band
                // leaves its column dark.
                if (h > 0)
                    light(m_cube, x, h - 1, 0);
            }
            m_loudest.fill(0);
        }
        cube = m_cube;
    }

private:
    double m_stepMs;
    double m_sinceStep = 0;
    std::array<float, LiveBands> m_loudest{};
    CubeBuffer m_cube{};
};

// --- Bass drop: fireworks on strong low onsets -------------------------------------------

class BassDropMaker final : public LiveMaker
{
public:
    BassDropMaker(const Params& p, std::uint64_t seed)
        : m_sparks(p.integer(QStringLiteral("sparks"))),
          m_threshold(p.real(QStringLiteral("threshold"))), m_random(seed)
    {
    }
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        const double dt = frame.blockMs / 1000.0;
        for (Spark& s : m_live) {
            // Speed changes before position, and both scale with the block's length. Over its 900
            // ms a spark that starts level falls between five and six LEDs.
            s.vy -= Gravity * dt;
            s.x += s.vx * dt;
            s.y += s.vy * dt;
            s.z += s.vz * dt;
            s.life -= frame.blockMs;
        }
        // Below -0.5 a spark rounds to a row under the floor, and since it is falling it can't
        // return. Sparks past the top or sides stay, as gravity may bring the former back; drawing
        // them relies on light() ignoring positions outside the cube.
        std::erase_if(m_live, [](const Spark& s) { return s.life <= 0 || s.y < -0.5; });
        // The limit is tested before a burst, so a burst is never cut short and the count may pass
        // 400: 399 live sparks plus 40 make 439. The level is the one after the gain.
        if (frame.lowOnset && frame.level >= m_threshold && m_live.size() < MaxSparks) {
            const double cx = m_random.between(2, 5), cy = m_random.between(4, 6.5);
            const double cz = m_random.between(2, 5);
            for (int i = 0; i < m_sparks; ++i) {
                // A direction on the unit sphere, a speed of 4 to 9 LEDs per second.
                const double u = m_random.between(-1, 1);
                // With the height u drawn evenly and the angle a around the vertical axis,
                // directions spread evenly over the sphere instead of crowding at the poles. The
                // draws are separate statements, so their order is fixed and a seed repeats its
                // fireworks.
                const double a = m_random.between(0, 2 * 3.141592653589793);
                const double r = std::sqrt(1 - u * u);
                const double v = m_random.between(4, 9);
                m_live.push_back(
                    {cx, cy, cz, r * std::cos(a) * v, u * v, r * std::sin(a) * v, SparkLifeMs});
            }
        }
        cube.fill(0);
        for (const Spark& s : m_live)
            light(cube, static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)),
                  static_cast<int>(std::lround(s.z)));
    }

private:
    struct Spark
    {
        double x, y, z, vx, vy, vz, life;
    };
    static constexpr double Gravity = 14; // LEDs per second squared
    static constexpr double SparkLifeMs = 900;
    static constexpr std::size_t MaxSparks = 400;
    int m_sparks;
    double m_threshold;
    Random m_random;
    std::vector<Spark> m_live;
};

// --- Strobe on beat: the whole cube flashes, never more often than the limit -------------

class StrobeMaker final : public LiveMaker
{
public:
    StrobeMaker(const Params& p, std::uint64_t)
        : m_gapMs(1000.0 / p.integer(QStringLiteral("max-rate"))),
          m_flashMs(p.integer(QStringLiteral("flash-ms")))
    {
    }
    void next(const AnalysisFrame& frame, CubeBuffer& cube) override
    {
        const double start = frame.timeMs - frame.blockMs;
        // A beat inside the gap is dropped, not postponed, and doesn't restart the gap. The tiny
        // tolerance admits a beat that falls exactly on the limit but comes out a rounding error
        // short.
        if (frame.beat && start - m_flashStart >= m_gapMs - 1e-9)
            m_flashStart = start;
        // A flash covers whole blocks: at 30 ms with 23.2 ms blocks, the blocks starting at 0 and
        // 23.2 are lit and the one at 46.4 is dark. The far past initial m_flashStart keeps the
        // cube dark until the first beat.
        cube.fill(start - m_flashStart < m_flashMs ? 1 : 0);
    }

private:
    double m_gapMs;
    double m_flashMs;
    double m_flashStart = -1e12;
};

// Each Maker type gets one static effect, built on the first call. A second call with the same
// Maker would return that effect and ignore its arguments, so every entry in the list needs a
// Maker of its own.
template <typename Maker>
const LiveEffect& make(const char* name, const char* title, const char* description,
                       std::vector<ParamSpec> params)
{
    static const LiveEffectOf<Maker> effect(QString::fromLatin1(name), QString::fromLatin1(title),
                                            QString::fromLatin1(description), std::move(params));
    return effect;
}

// The key must match the one the makers read in their constructors. The lower bound of 20 keeps
// decayed() from dividing by zero.
ParamSpec decayParam()
{
    return ParamSpec::integer(QStringLiteral("decay-ms"), QStringLiteral("Decay"), 20, 3000, 300,
                              QStringLiteral("ms"));
}

// Eight layers at the given step set how much time the cube shows: 60 ms gives about half a
// second, 80 ms gives 640 ms.
ParamSpec stepParam(int value)
{
    return ParamSpec::integer(QStringLiteral("step-ms"), QStringLiteral("Step back every"), 10,
                              2000, value, QStringLiteral("ms"));
}

} // namespace

const std::vector<const LiveEffect*>& liveEffects()
{
    // Built on first use; the pointers refer to the statics inside make(), so callers must not
    // delete them.
    static const std::vector<const LiveEffect*> list{
        &make<SpectrumMaker>("spectrum", "Spectrum",
                             "The music mode's picture: the spectrum enters the front layer and "
                             "travels to the back.",
                             {}),
        &make<ColumnsMaker>("columns", "Columns",
                            "A 3D equaliser: eight bands left to right, their heights from the "
                            "band levels, older ones further back.",
                            {decayParam(), stepParam(60)}),
        &make<PulseMaker>("pulse", "Pulse", "A sphere whose radius follows the level.",
                          {decayParam()}),
        &make<BeatRippleMaker>("beat-ripple", "Beat ripple",
                               "A ring spreads from the centre on each beat.",
                               {ParamSpec::integer(QStringLiteral("speed"), QStringLiteral("Speed"),
                                                   2, 40, 12, QStringLiteral("LEDs/s"))}),
        &make<WaterfallMaker>("waterfall", "Waterfall",
                              "The spectrum's outline on the front layer; each layer back is one "
                              "step older.",
                              {stepParam(80)}),
        &make<BassDropMaker>(
            "bass-drop", "Bass drop", "Fireworks burst on strong bass onsets.",
            {ParamSpec::integer(QStringLiteral("sparks"), QStringLiteral("Sparks"), 4, 40, 16),
             ParamSpec::real(QStringLiteral("threshold"), QStringLiteral("Threshold"), 0, 1, 0.5,
                             {}, 2)}),
        &make<StrobeMaker>(
            "strobe", "Strobe on beat", "The whole cube flashes on each beat.",
            {ParamSpec::integer(QStringLiteral("max-rate"), QStringLiteral("At most"), 1, 10, 10,
                                QStringLiteral("Hz")),
             ParamSpec::integer(QStringLiteral("flash-ms"), QStringLiteral("Flash"), 10, 100, 30,
                                QStringLiteral("ms"))}),
    };
    return list;
}

// The match is exact, including case.
const LiveEffect* liveEffectByName(const QString& name)
{
    for (const LiveEffect* e : liveEffects())
        if (e->name() == name)
            return e;
    return nullptr;
}

} // namespace effects
