// Live and offline alike: the same sound in the same blocks gives the same frames, however
// the capture cuts it up, and a whole sound becomes an animation of its length.
#include "LiveRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace effects {
namespace {

// Kicks on a hum, mono, at 44.1 kHz: something for every effect to react to.
std::vector<float> music(int rate, double seconds)
{
    // The count is cut to whole samples, so a sound can be a fraction of a sample shorter than
    // asked.
    std::vector<float> out(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        // Kicks last 60 ms and start every half second, which is 120 BPM. Together with the hum
        // the peak stays at or below 0.85.
        const double inBeat = std::fmod(t, 0.5);
        out[n] = static_cast<float>(
            0.05 * std::sin(2 * std::numbers::pi * 880 * t) +
            (inBeat < 0.06 ? 0.8 * std::sin(2 * std::numbers::pi * 55 * t) : 0.0));
    }
    return out;
}

TEST(LiveRender, UnevenCaptureChunksGiveTheFramesOfOneGo)
{
    const std::vector<float> sound = music(44100, 3.0);
    AnalysisSettings settings;
    settings.rate = 44100;
    settings.channels = 1;
    for (const LiveEffect* effect : liveEffects()) {
        LiveRenderer offline(*effect, Params::defaults(*effect), settings);
        const auto whole = offline.feed(sound.data(), static_cast<int>(sound.size()));
        // The division drops the remainder: samples that do not fill a last block give no frame.
        ASSERT_EQ(whole.size(), sound.size() / LiveBlockFrames);

        LiveRenderer live(*effect, Params::defaults(*effect), settings);
        // The fixed seed repeats the same chunk sizes on every run and for each effect, so a
        // failure can be reproduced.
        std::mt19937 random(3);
        std::vector<LiveFrame> pieces;
        for (std::size_t at = 0; at < sound.size();) {
            // Between 1 and 1500 samples, cut to what is left. One feed may therefore return no
            // frame, or one, or several.
            const auto chunk = std::min<std::size_t>(sound.size() - at, random() % 1500 + 1);
            for (auto& f : live.feed(sound.data() + at, static_cast<int>(chunk)))
                pieces.push_back(f);
            at += chunk;
            // Fewer samples than a block may wait, which shows that each feed uses up every block
            // it completes.
            EXPECT_LT(live.waiting(), static_cast<std::size_t>(LiveBlockFrames));
        }
        // Must stop the test on a mismatch, because the loop below indexes pieces by the size of
        // whole.
        ASSERT_EQ(pieces.size(), whole.size()) << effect->name().toStdString();
        int lit = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(pieces[i].cube, whole[i].cube) << effect->name().toStdString() << " " << i;
            EXPECT_EQ(pieces[i].analysis.beat, whole[i].analysis.beat);
            for (auto v : whole[i].cube)
                lit += v != 0;
        }
        // Two runs that are both dark would compare equal, so this makes the comparison mean
        // something.
        EXPECT_GT(lit, 0) << effect->name().toStdString() << " never lit anything";
    }
}

TEST(LiveRender, AWholeSoundBecomesFramesOfItsLength)
{
    const int rate = 44100;
    // 2.033 × 44100 is cut to 89655 samples, or 2032.99 ms; the expected total of 2033 thus also
    // covers rounding to whole milliseconds.
    const std::vector<float> sound = music(rate, 2.0 + 0.033); // 2033 ms
    const LiveEffect& columns = *liveEffectByName("columns");
    // Frames of 100 ms: 20 full ones and a last one of 33 ms make the 21 expected.
    const auto frames = renderLiveSound(columns, Params::defaults(columns), sound, rate, 100);
    ASSERT_EQ(frames.size(), 21u);
    int total = 0;
    for (const auto& f : frames)
        total += f.durationMs;
    EXPECT_EQ(total, 2033);
    EXPECT_EQ(frames.back().durationMs, 33);

    // Frame k shows the picture of the blocks up to its end, as the live path showed it.
    AnalysisSettings settings;
    settings.rate = rate;
    settings.channels = 1;
    LiveRenderer live(columns, Params::defaults(columns), settings);
    const auto blocks = live.feed(sound.data(), static_cast<int>(sound.size()));
    // The last, shorter frame is left out, as its end is not a multiple of 100 ms.
    for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
        const double end = (k + 1) * 100.0;
        std::size_t last = 0;
        // Finds the latest block whose time is not past the frame's end, so frame 0 is compared
        // with the last block up to 100 ms. Block 0 is the fallback if none is early enough.
        while (last + 1 < blocks.size() && blocks[last + 1].analysis.timeMs <= end)
            ++last;
        EXPECT_EQ(frames[k].cube, blocks[last].cube) << k;
    }

    // A frame length of zero is refused with an error.
    EXPECT_THROW(renderLiveSound(columns, Params::defaults(columns), sound, rate, 0), EffectError);
    // At 1 ms a frame, 11 s would need 11000 frames.
    const std::vector<float> long_(static_cast<std::size_t>(rate) * 11, 0.0f); // 11 s
    EXPECT_THROW(renderLiveSound(columns, Params::defaults(columns), long_, rate, 1), EffectError)
        << "more than the animation's frame limit";
}

} // namespace
} // namespace effects
