/*
 * Turns sound into cube pictures. Samples queue until a whole block is there, the analyser turns
 * the block into analysis frames, and the effect's maker draws each of those into one cube that
 * lives on between calls. renderLiveSound sends a whole mono sound through such a renderer in one
 * feed, then walks the pictures and the animation's frames side by side, giving each frame the
 * newest picture whose time has come.
 */
#include "LiveRender.h"

#include <cmath>

namespace effects {

LiveRenderer::LiveRenderer(const LiveEffect& effect, const Params& params,
                           const AnalysisSettings& settings, std::uint64_t seed)
    : m_analyser(settings), m_maker(effect.startLive(params, seed))
{
}

void LiveRenderer::setEffect(const LiveEffect& effect, const Params& params, std::uint64_t seed)
{
    // The waiting samples and the cube stay as they are, so the new maker's first picture is drawn
    // into what the old one left.
    m_maker = effect.startLive(params, seed);
}

std::vector<LiveFrame> LiveRenderer::feed(const float* samples, int frames)
{
    std::vector<LiveFrame> out;
    const int channels = m_analyser.settings().channels;
    // A negative count adds nothing, and widening before the product keeps a large count times the
    // channels from overflowing int.
    m_pending.insert(m_pending.end(), samples,
                     samples + static_cast<std::ptrdiff_t>(std::max(frames, 0)) * channels);
    const auto block = static_cast<std::size_t>(LiveBlockFrames * channels);
    std::size_t used = 0;
    // With one channel and 1300 samples waiting, two blocks are used (1024) and 276 stay for the
    // next call. Erasing once after the loop saves shifting the rest down for every block.
    while (m_pending.size() - used >= block) {
        for (const AnalysisFrame& f : m_analyser.feed(m_pending.data() + used, LiveBlockFrames)) {
            m_maker->next(f, m_cube);
            out.push_back({m_cube, f});
        }
        used += block;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    return out;
}

std::vector<TimedCube> renderLiveSound(const LiveEffect& effect, const Params& params,
                                       const std::vector<float>& mono, int rate, int frameMs,
                                       std::uint64_t seed)
{
    if (rate <= 0 || frameMs < RenderSpec::MinDurationMs || frameMs > RenderSpec::MaxDurationMs)
        throw EffectError(
            QStringLiteral("cannot render sound at %1 Hz in %2 ms frames").arg(rate).arg(frameMs));
    const double soundMs = static_cast<double>(mono.size()) * 1000.0 / rate;
    const auto total = static_cast<std::int64_t>(std::ceil(soundMs / frameMs));
    if (total > RenderSpec::MaxFrames)
        throw EffectError(QStringLiteral("the sound takes %1 frames of %2 ms; at most %3 fit "
                                         "(choose a longer --duration)")
                              .arg(total)
                              .arg(frameMs)
                              .arg(RenderSpec::MaxFrames));
    AnalysisSettings settings;
    settings.rate = rate;
    settings.channels = 1;
    LiveRenderer renderer(effect, params, settings, seed);
    const std::vector<LiveFrame> blocks =
        renderer.feed(mono.data(), static_cast<int>(std::min<std::size_t>(mono.size(), INT32_MAX)));
    std::vector<TimedCube> frames;
    std::size_t next = 0;
    CubeBuffer shown{};
    for (std::int64_t k = 0; k < total; ++k) {
        const double end = static_cast<double>(k + 1) * frameMs;
        // Several pictures within one frame leave just the last of them; none at all keeps the one
        // before. The small margin absorbs rounding in times that should equal the frame's end.
        while (next < blocks.size() && blocks[next].analysis.timeMs <= end + 1e-9)
            shown = blocks[next++].cube;
        const double start = static_cast<double>(k) * frameMs;
        // 1050 ms in frames of 100 ms make 11 frames: ten full ones and a last of 50 ms. A rest
        // that rounds to 0 still gets 1 ms.
        const int duration =
            k + 1 < total ? frameMs : std::max(1, static_cast<int>(std::lround(soundMs - start)));
        frames.push_back({shown, duration});
    }
    return frames;
}

} // namespace effects
