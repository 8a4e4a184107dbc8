// The live effects on made-up analysis frames: what a band, a level, a beat lights, and how
// the picture goes dark again, with time driven by the frames' own block lengths.
#include "CubeAxes.h"
#include "LiveEffect.h"

#include <gtest/gtest.h>

#include <numeric>

namespace effects {
namespace {

// Turns frame counts into time: 30 frames are 0.3 s to the effect, and no real clock is involved.
constexpr double BlockMs = 10;

// Runs one effect on one cube that stays across calls. Both show and silence return a reference to
// that cube, so a reference kept from an earlier call sees the later picture; check the first
// picture before asking for the next.
struct Player
{
    std::unique_ptr<LiveMaker> maker;
    std::int64_t index = 0;
    CubeBuffer cube{};

    // Settings are "name=value" strings, and those left out are not overridden. An unknown effect
    // name throws, which fails the test instead of dereferencing null.
    Player(const char* name, const QStringList& settings = {})
    {
        const LiveEffect* effect = liveEffectByName(QString::fromLatin1(name));
        if (effect == nullptr)
            throw std::runtime_error(name);
        maker = effect->startLive(Params::fromAssignments(*effect, settings), 7);
    }
    // One frame; the frame's index and times are filled in here.
    const CubeBuffer& show(AnalysisFrame f)
    {
        f.index = index++;
        f.blockMs = BlockMs;
        // The index has already been raised here, so the time is the block's end: frame 0 carries
        // 10 ms, frame 1 carries 20 ms.
        f.timeMs = static_cast<double>(index) * BlockMs;
        maker->next(f, cube);
        return cube;
    }
    const CubeBuffer& silence(int frames)
    {
        for (int i = 0; i < frames; ++i)
            show({});
        return cube;
    }
};

// Counts LEDs with a nonzero value, whatever the value, so a fully lit cube gives CubeBytes.
int lit(const CubeBuffer& cube)
{
    return std::accumulate(cube.begin(), cube.end(), 0,
                           [](int n, std::uint8_t v) { return n + (v != 0); });
}

bool on(const CubeBuffer& cube, int x, int y, int z)
{
    return cube[ledIndex(x, y, z)] != 0;
}

// Full level and full bands, but no beat or onset is set, so effects that wait for those need
// their own frame.
AnalysisFrame loud()
{
    AnalysisFrame f;
    f.level = f.rawLevel = 1;
    f.bands.fill(1);
    f.magnitudes.fill(0.25f);
    return f;
}

TEST(LiveEffects, EachIsListedWithDefaultsAndRefusesToRunWithoutSound)
{
    const QStringList names{"spectrum",  "columns",   "pulse", "beat-ripple",
                            "waterfall", "bass-drop", "strobe"};
    QStringList listed;
    for (const LiveEffect* e : liveEffects()) {
        listed << e->name();
        // The same effect has two ways in: startLive must work with the defaults alone, while
        // start, which gets no sound, must throw EffectError.
        EXPECT_NO_THROW(e->startLive(Params::defaults(*e), 1)) << e->name().toStdString();
        EXPECT_THROW(e->start(Params::defaults(*e), RenderSpec{}), EffectError);
    }
    EXPECT_EQ(listed, names);
    // Lookup is case-sensitive and gives null for a miss.
    EXPECT_EQ(liveEffectByName("Columns"), nullptr);
}

TEST(LiveEffects, AFullBandLightsItsColumnFullyAndOnlyIt)
{
    for (int band = 0; band < LiveBands; ++band) {
        // A new player for each band, so that no column left from the band before is counted by
        // lit.
        Player columns("columns");
        AnalysisFrame f;
        f.bands[band] = 1;
        const CubeBuffer& cube = columns.show(f);
        for (int y = 0; y < Edge; ++y)
            EXPECT_TRUE(on(cube, band, y, 0)) << band << " " << y;
        EXPECT_EQ(lit(cube), Edge);
    }
    // Half a band: half a column.
    Player columns("columns");
    AnalysisFrame f;
    f.bands[3] = 0.5f;
    // Half of the height ends between y 3 and y 4, so these two LEDs pin down the rounding.
    const CubeBuffer& cube = columns.show(f);
    EXPECT_TRUE(on(cube, 3, 3, 0));
    EXPECT_FALSE(on(cube, 3, 4, 0));
}

TEST(LiveEffects, ColumnsHistoryMovesBackOneLayerPerStep)
{
    // A step is three 10 ms frames: the loud one and two silent ones. The long decay keeps the
    // column almost full while it moves.
    Player columns("columns", {"step-ms=30", "decay-ms=3000"});
    AnalysisFrame f;
    f.bands[2] = 1;
    columns.show(f);
    columns.silence(2); // 30 ms: one step
    EXPECT_TRUE(on(columns.cube, 2, 7, 1));
    // Only the top LED of the front layer is checked, so this also holds for a front column that
    // has merely sunk a little.
    EXPECT_FALSE(on(columns.cube, 2, 7, 0));
    columns.silence(3);
    EXPECT_TRUE(on(columns.cube, 2, 6, 2)) << "still nearly full after 60 of 3000 ms";
}

// Silence after full sound: dark once the decay time has passed, not a frame before.
TEST(LiveEffects, SilenceGoesDarkWithinTheDecayTime)
{
    for (const char* name : {"columns", "pulse"}) {
        for (int decay : {50, 300, 1000}) {
            QStringList settings{QStringLiteral("decay-ms=%1").arg(decay)};
            if (QString::fromLatin1(name) == "columns")
                settings << "step-ms=2000"; // the decay alone, not the history moving out
            Player p(name, settings);
            for (int i = 0; i < 20; ++i)
                p.show(loud());
            // With a decay of 50 ms, 5 - 2 = 3 silent frames must still show light and the fifth
            // must be dark; the fourth is not checked. The two calls continue the same run, so
            // their order matters. The longest run is 20 + 100 frames, or 1.2 s, which stays below
            // the 2 s step.
            EXPECT_GT(lit(p.silence(static_cast<int>(decay / BlockMs) - 2)), 0) << name << decay;
            EXPECT_EQ(lit(p.silence(2)), 0) << name << " " << decay;
        }
    }
}

TEST(LiveEffects, PulseRadiusFollowsTheLevel)
{
    // Level 0 sets this to 0, so the next level must light at least one LED, and each later one
    // more than the level before.
    int previous = -1;
    for (float level : {0.0f, 0.25f, 0.5f, 1.0f}) {
        Player pulse("pulse");
        AnalysisFrame f;
        f.level = level;
        const int count = lit(pulse.show(f));
        if (level == 0)
            EXPECT_EQ(count, 0);
        else
            EXPECT_GT(count, previous) << level;
        previous = count;
    }
    Player pulse("pulse");
    const CubeBuffer& full = pulse.show(loud());
    EXPECT_TRUE(on(full, 0, 4, 4)) << "the full sphere touches the faces";
    EXPECT_FALSE(on(full, 4, 4, 4)) << "a shell, not a ball";
}

TEST(LiveEffects, SpectrumTravelsAsTheMusicModeDraws)
{
    Player spectrum("spectrum");
    AnalysisFrame f;
    f.magnitudes.fill(0.0f);
    // Row 5 is driven by magnitude 2 × 5 = 10; the other magnitudes stay at zero.
    f.magnitudes[2 * 5] = 0.5f; // row 5 strong: a full row
    const CubeBuffer& first = spectrum.show(f);
    for (int column = 0; column < Edge; ++column)
        EXPECT_EQ(first[CubeIndex(0, 5, column)], 1);
    // Must come before the second show, because first and second refer to the same cube.
    EXPECT_EQ(first[CubeIndex(1, 5, 0)], 0);
    const CubeBuffer& second = spectrum.show(f);
    EXPECT_EQ(second[CubeIndex(1, 5, 7)], 1) << "moved back a layer";
}

TEST(LiveEffects, WaterfallShowsTheOutlineAndAgesIt)
{
    Player waterfall("waterfall", {"step-ms=20"});
    AnalysisFrame f;
    f.bands[0] = 1;
    f.bands[4] = 0.5f;
    waterfall.show(f);
    // This silent frame completes the 20 ms step, yet the picture shows the bands of the frame
    // before it: a peak anywhere within a step has to survive to its end.
    const CubeBuffer& stepped = waterfall.show({});
    EXPECT_TRUE(on(stepped, 0, 7, 0));
    EXPECT_TRUE(on(stepped, 4, 3, 0));
    // One LED per sounding band, at its height (y 7 for 1, y 3 for 0.5), and none for the silent
    // bands.
    EXPECT_EQ(lit(stepped), 2);
    waterfall.silence(2);
    EXPECT_TRUE(on(waterfall.cube, 0, 7, 1));
    // Sixteen frames are eight more steps, which carry the outline from layer 1 past the last
    // layer.
    EXPECT_EQ(lit(waterfall.silence(16)), 0) << "older than eight steps drops out";
}

TEST(LiveEffects, BeatRippleSpreadsAndLeaves)
{
    Player ripple("beat-ripple", {"speed=10"});
    AnalysisFrame beat;
    beat.beat = true;
    const CubeBuffer& start = ripple.show(beat);
    EXPECT_TRUE(on(start, 3, 3, 3));
    EXPECT_FALSE(on(start, 0, 3, 3));
    ripple.silence(35); // 0.35 s at 10 LEDs/s: radius 3.5
    // With the centre between LEDs 3 and 4, this LED is about 3.57 away, next to the shell's
    // radius of 3.5, while the inner LED checked below is only 0.87 away.
    EXPECT_TRUE(on(ripple.cube, 0, 4, 3));
    EXPECT_FALSE(on(ripple.cube, 3, 4, 3));
    // After 65 silent frames the radius is 6.5, beyond the corners at about 6.06.
    EXPECT_EQ(lit(ripple.silence(30)), 0);
}

TEST(LiveEffects, BassDropBurstsOnlyOnStrongLowOnsets)
{
    Player drop("bass-drop", {"threshold=0.6"});
    AnalysisFrame weak;
    weak.lowOnset = true;
    weak.level = 0.5f;
    // The weak onset goes first, since sparks from a burst would still be lit and spoil the check
    // for darkness.
    EXPECT_EQ(lit(drop.show(weak)), 0);
    AnalysisFrame strong = weak;
    strong.level = 0.9f;
    EXPECT_GT(lit(drop.show(strong)), 0);
    EXPECT_EQ(lit(drop.silence(100)), 0) << "the sparks die within a second";
}

TEST(LiveEffects, StrobeFlashesOnBeatsAtMostAtItsRate)
{
    for (int rate : {10, 4, 1}) {
        Player strobe("strobe", {QStringLiteral("max-rate=%1").arg(rate), "flash-ms=20"});
        AnalysisFrame beat;
        beat.beat = true;
        int flashes = 0;
        bool wasOn = false;
        for (int i = 0; i < 300; ++i) { // a beat every 10 ms for 3 s
            // On means the whole cube. Counting only changes from off to on keeps a flash of
            // several frames as one; the 20 ms flash leaves dark frames between flashes even at 10
            // Hz.
            const bool isOn = lit(strobe.show(beat)) == CubeBytes;
            flashes += isOn && !wasOn;
            wasOn = isOn;
        }
        // At 4 Hz a flash may start every 25 frames, at 0, 25, up to 275, which makes 12 in 3 s.
        EXPECT_EQ(flashes, 3 * rate) << rate << " Hz";
    }
    Player strobe("strobe");
    EXPECT_EQ(lit(strobe.silence(5)), 0) << "no beat, no flash";
    AnalysisFrame beat;
    beat.beat = true;
    EXPECT_EQ(lit(strobe.show(beat)), CubeBytes);
    EXPECT_EQ(lit(strobe.show({})), CubeBytes) << "30 ms flash spans three 10 ms frames";
    strobe.show({});
    EXPECT_EQ(lit(strobe.show({})), 0);
}

} // namespace
} // namespace effects
