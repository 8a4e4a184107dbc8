#pragma once

// Sound in, cube frames out: the live analysis and a live effect run over sound however it
// arrives (a capture's uneven chunks, a decoded file's big ones), always in blocks of
// LiveBlockFrames, so the same sound gives the same frames live and offline.

#include "LiveAnalysis.h"
#include "LiveEffect.h"

#include <memory>
#include <vector>

namespace effects {

inline constexpr int LiveBlockFrames = 512;

struct LiveFrame
{
    CubeBuffer cube{};
    AnalysisFrame analysis; // the newest analysis frame the cube shows
};

class LiveRenderer
{
public:
    LiveRenderer(const LiveEffect& effect, const Params& params, const AnalysisSettings& settings,
                 std::uint64_t seed = 1);

    // Another effect from the next block on; the analysis goes on undisturbed.
    void setEffect(const LiveEffect& effect, const Params& params, std::uint64_t seed = 1);
    // Takes interleaved samples in any amount; returns a frame per block completed, in order.
    std::vector<LiveFrame> feed(const float* samples, int frames);
    LiveAnalyser& analyser() { return m_analyser; }
    // Samples waiting for their block to fill; bounded by a block.
    std::size_t waiting() const { return m_pending.size(); }

private:
    LiveAnalyser m_analyser;
    std::unique_ptr<LiveMaker> m_maker;
    std::vector<float> m_pending;
    CubeBuffer m_cube{};
};

// A whole sound as an animation: frame k shows the picture of the sound up to (k + 1) × frameMs
// and lasts frameMs, the last one what is left of the sound (at least 1 ms). Throws
// EffectError when it would take more than RenderSpec::MaxFrames frames.
struct TimedCube
{
    CubeBuffer cube{};
    int durationMs = 0;
};
std::vector<TimedCube> renderLiveSound(const LiveEffect& effect, const Params& params,
                                       const std::vector<float>& mono, int rate, int frameMs,
                                       std::uint64_t seed = 1);

} // namespace effects
