// Each effect against a property that shows it is right, over many frames and several seeds;
// the registry and the axes every effect shares.
#include "EffectFixtures.h"
#include "Font8x8.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>
#include <set>

using namespace fx;

namespace {

// Tests of effects with chance repeat their checks for these seeds, so a property can't hold by
// the luck of one sequence. The seeds are fixed, which makes a failure repeatable.
const std::int64_t Seeds[] = {1, 2, 77, 123456789};

TEST(EffectRegistry, ListsTheFifteenEffectsInOrderWithDistinctKeys)
{
    QStringList names;
    for (const effects::Effect* e : effects::all()) {
        names << e->name();
        // A fresh set for each effect: a key must be unique within its effect, while different
        // effects may share one, as wave and plane turning do with speed.
        std::set<QString> keys;
        for (const effects::ParamSpec& p : e->params())
            EXPECT_TRUE(keys.insert(p.key).second)
                << e->name().toStdString() << " repeats " << p.key.toStdString();
        EXPECT_FALSE(e->title().isEmpty());
        // --list-effects prints the description on the effect's own line, so a line break in it
        // would shift the lines after it.
        EXPECT_FALSE(e->description().contains(u'\n'));
    }
    // The order counts as well as the names: the converter's message for an unknown effect lists
    // them in this same order.
    EXPECT_EQ(names.join(u' '), "rain plane voxels box wave ripple helix fireworks snake sparkle "
                                "text ball turn fill formula");
    // byName answers an unknown name with null, while named throws an error that lists the names
    // there are.
    EXPECT_EQ(effects::byName(QStringLiteral("nothing")), nullptr);
    try {
        effects::named(QStringLiteral("nothing"));
        FAIL() << "an unknown name was taken";
    } catch (const effects::EffectError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"nothing\"")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("rain, plane")));
    }
}

// Rows are stored from the top and y counts from below, so the index is x + (7 - y) * 8 + z * 64.
// For (3, 5, 2) that is 3 + 16 + 128 = 147.
TEST(EffectAxes, XIsTheColumnYTheHeightFromBelowZTheLayerFromTheFront)
{
    const struct
    {
        int x, y, z;
        std::size_t index;
    } cases[] = {
        {0, 7, 0, 0},   // top left of the front layer: the file's first byte
        {7, 7, 0, 7},   // top right of the front layer
        {0, 0, 0, 56},  // bottom left of the front layer: grid row 7
        {0, 7, 1, 64},  // one layer back
        {7, 0, 7, 511}, // bottom right of the back layer: the last byte
        {3, 5, 2, 3 + 2 * 8 + 2 * 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effects::ledIndex(c.x, c.y, c.z), c.index);
        // The editor's own indexing (layer, row from the top, column) agrees.
        EXPECT_EQ(static_cast<std::size_t>(CubeIndex(c.z, 7 - c.y, c.x)), c.index);
    }
}

// Follows the drops backwards in time: a lit LED off the start layer must have had a lit LED one
// layer nearer the start in the frame before. Falling down, the start is layer 7 and an LED at y =
// 4 needs y = 5 lit before it; going up, the start is layer 0 and it needs y = 3. The start layer
// itself must show exactly density new drops.
TEST(RainEffect, EveryDropBelowTheStartLayerWasOneLayerCloserToItTheFrameBefore)
{
    for (const char* direction : {"down", "up"})
        for (int density : {1, 4, 64})
            for (std::int64_t seed : Seeds) {
                SCOPED_TRACE(testing::Message()
                             << direction << " density " << density << " seed " << seed);
                const bool up = direction[0] == 'u';
                const int start = up ? 0 : 7;
                const int towardStart = up ? -1 : 1;
                const auto frames = run("rain",
                                        {QStringLiteral("direction=%1").arg(direction),
                                         QStringLiteral("density=%1").arg(density)},
                                        120, seed);
                for (std::size_t k = 0; k < frames.size(); ++k) {
                    int onStart = 0;
                    bool followed = true;
                    forLit(frames[k], [&](int x, int y, int z) {
                        // Frame 0 has no frame before it, so there a lit LED anywhere but on the
                        // start layer is a failure.
                        if (y == start)
                            ++onStart;
                        else if (k == 0 || !lit(frames[k - 1], x, y + towardStart, z))
                            followed = false;
                    });
                    // The lambda keeps its finding in a flag that is asserted here, because a
                    // fatal assertion inside it would leave the lambda alone and let the loops run
                    // on.
                    ASSERT_TRUE(followed) << "frame " << k;
                    ASSERT_EQ(onStart, density) << "frame " << k;
                }
                // Drops reach the far side.
                int far = 0;
                // 7 - start is the opposite layer. Drops need seven steps to get there, so after
                // 120 frames it must hold a full density of them, with none lost on the way.
                forLit(frames.back(), [&](int, int y, int) { far += y == 7 - start; });
                EXPECT_EQ(far, density);
            }
}

// Derives the position of the plane from the lit LEDs and checks it against the frame before, with
// the bounce followed by a direction kept in the test.
TEST(PlaneSweepEffect, ExactlyOneFullPlaneMovingOneStepPerFrame)
{
    for (int axis = 0; axis < 3; ++axis)
        for (bool bounce : {true, false}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " bounce " << bounce);
            const auto frames = run("plane",
                                    {QStringLiteral("axis=") + QChar(u'x' + axis),
                                     QStringLiteral("bounce=%1").arg(bounce ? "yes" : "no")},
                                    40);
            int previous = -1;
            int direction = 1;
            for (std::size_t k = 0; k < frames.size(); ++k) {
                ASSERT_EQ(count(frames[k]), 64) << "frame " << k;
                std::set<int> along;
                forLit(frames[k], [&](int x, int y, int z) {
                    along.insert(axis == 0 ? x : axis == 1 ? y : z);
                });
                // A plane has 8 * 8 LEDs, so 64 lit ones that share a single coordinate on the
                // axis are a full plane without gaps.
                ASSERT_EQ(along.size(), 1u) << "frame " << k;
                const int at = *along.begin();
                if (previous < 0) {
                    EXPECT_EQ(at, 0);
                } else if (bounce) {
                    // Turns before a step that would leave the cube, so an end shows for one
                    // frame: 6, 7, 6 and not 6, 7, 7, 6.
                    if (previous + direction < 0 || previous + direction > 7)
                        direction = -direction;
                    EXPECT_EQ(at, previous + direction) << "frame " << k;
                } else {
                    // Without a bounce the plane starts over: after 7 comes (7 + 1) % 8 = 0.
                    EXPECT_EQ(at, (previous + 1) % 8) << "frame " << k;
                }
                previous = at;
            }
        }
}

// Reads each frame as 64 lines along the axis with one position each, and compares these positions
// with those of the frame before.
TEST(SendVoxelsEffect, EachLineKeepsOneVoxelAndOneAtATimeTravelsToTheOtherEnd)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int speed : {1, 3, 7})
            for (std::int64_t seed : Seeds) {
                SCOPED_TRACE(testing::Message()
                             << "axis " << axis << " speed " << speed << " seed " << seed);
                const auto frames = run("voxels",
                                        {QStringLiteral("axis=") + QChar(u'x' + axis),
                                         QStringLiteral("speed=%1").arg(speed)},
                                        150, seed);
                std::vector<int> before;
                int arrivals = 0;
                for (std::size_t k = 0; k < frames.size(); ++k) {
                    // The voxel's position in each line, at index a + 8 * b. The -1 means none
                    // found yet, which exposes a second voxel in a line as well as a line without
                    // one.
                    std::vector<int> at(64, -1);
                    int travelling = 0;
                    for (int a = 0; a < 8; ++a)
                        for (int b = 0; b < 8; ++b)
                            for (int c = 0; c < 8; ++c) {
                                // Turns a position c along the axis and a place a, b across it
                                // into x, y and z, so one set of loops serves the three axes.
                                const effects::Point p =
                                    effects::onAxis(effects::Axis(axis), c, a, b);
                                if (lit(frames[k], p.x, p.y, p.z)) {
                                    ASSERT_EQ(at[a + 8 * b], -1) << "two voxels in a line";
                                    at[a + 8 * b] = c;
                                }
                            }
                    for (int c : at) {
                        ASSERT_NE(c, -1) << "a line without its voxel, frame " << k;
                        // Positions 0 and 7 are the ends, where a voxel rests; 1 to 6 are on the
                        // way.
                        travelling += c != 0 && c != 7;
                    }
                    EXPECT_LE(travelling, 1);
                    if (!before.empty()) {
                        int changed = 0;
                        for (int line = 0; line < 64; ++line)
                            if (at[line] != before[line]) {
                                ++changed;
                                // An upper bound, since the last step may be shorter: 7 is not a
                                // multiple of 3, so at speed 3 a voxel can't cross in full steps.
                                EXPECT_LE(std::abs(at[line] - before[line]), speed);
                                // A voxel that moved and is now at an end has arrived.
                                arrivals += at[line] == 0 || at[line] == 7;
                            }
                        EXPECT_LE(changed, 1) << "frame " << k;
                    }
                    before = at;
                }
                // At speed 1 a crossing takes seven steps, so 150 frames have time for about
                // twenty. Asking for ten leaves some slack and still fails an effect that stalls.
                EXPECT_GE(arrivals, 10);
            }
}

// Takes the bounds of the lit LEDs, builds the box that belongs to them and compares the whole
// frame with it, so both a gap and a stray LED fail.
TEST(BoxEffect, TheLitSetIsTheBoxsEdgesOrItsVolume)
{
    for (const char* style : {"wireframe", "filled"})
        for (const char* origin : {"corner", "centre"})
            for (std::int64_t seed : Seeds) {
                SCOPED_TRACE(testing::Message() << style << " " << origin << " seed " << seed);
                const bool filled = style[0] == 'f';
                // "corner" and "centre" begin with the same letter, so the second one tells them
                // apart.
                const bool centre = origin[1] == 'e';
                const auto frames = run("box",
                                        {QStringLiteral("style=%1").arg(style),
                                         QStringLiteral("origin=%1").arg(origin)},
                                        60, seed);
                int previousSize = 0;
                std::set<std::array<int, 3>> corners;
                for (std::size_t k = 0; k < frames.size(); ++k) {
                    // The bounds start outside the cube on the wrong side, so the first lit LED
                    // replaces them.
                    std::array<int, 3> low{8, 8, 8};
                    std::array<int, 3> high{-1, -1, -1};
                    forLit(frames[k], [&](int x, int y, int z) {
                        const int p[3] = {x, y, z};
                        for (int i = 0; i < 3; ++i) {
                            low[i] = std::min(low[i], p[i]);
                            high[i] = std::max(high[i], p[i]);
                        }
                    });
                    const int size = high[0] - low[0] + 1;
                    ASSERT_EQ(high[1] - low[1] + 1, size) << "not a cube, frame " << k;
                    ASSERT_EQ(high[2] - low[2] + 1, size) << "not a cube, frame " << k;
                    CubeBuffer expected{};
                    for (int x = low[0]; x <= high[0]; ++x)
                        for (int y = low[1]; y <= high[1]; ++y)
                            for (int z = low[2]; z <= high[2]; ++z) {
                                // Counts on how many axes the LED lies at a bound: one is the
                                // inside of a face, two an edge, three a corner. In a box from 2
                                // to 5, (2, 5, 3) counts two and is on the wireframe, while (2, 3,
                                // 3) counts one and is dark unless the box is filled.
                                const int faces = (x == low[0] || x == high[0]) +
                                                  (y == low[1] || y == high[1]) +
                                                  (z == low[2] || z == high[2]);
                                if (filled || faces >= 2)
                                    effects::light(expected, x, y, z);
                            }
                    ASSERT_EQ(frames[k], expected) << "frame " << k;
                    for (int i = 0; i < 3; ++i) {
                        if (centre) {
                            // A centred box has equal room on both sides, such as 3 to 4 or 0 to
                            // 7, so its bounds add up to 7.
                            EXPECT_EQ(low[i] + high[i], 7) << "off centre, frame " << k;
                        } else {
                            EXPECT_TRUE(low[i] == 0 || high[i] == 7) << "no corner, frame " << k;
                        }
                    }
                    // At size 1 the box is just its corner, so low is the corner's place.
                    // Collecting these shows whether the effect picks another corner for a later
                    // round.
                    if (!centre && size == 1)
                        corners.insert(low);
                    if (previousSize) {
                        // A centred box gains or loses a layer on both sides in a step, so its
                        // size changes by 2; from a corner it changes by 1. A previousSize of 0
                        // stands for no frame yet.
                        EXPECT_EQ(std::abs(size - previousSize), centre ? 2 : 1);
                    }
                    previousSize = size;
                }
                if (!centre) {
                    EXPECT_GE(corners.size(), 2u) << "always the same corner";
                }
            }
}

// One lit LED per column at the height the wave's formula gives, computed here apart from
// the effect.
TEST(SineWaveEffect, OneLedPerColumnAtTheSurfacesHeight)
{
    const struct
    {
        const char* direction;
        double amplitude, wavelength, speed;
    } cases[] = {{"x", 3.5, 8, 1}, {"z", 2, 5, 0.3}, {"diagonal", 3, 11, 2}, {"x", 0, 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        const int durationMs = 40;
        const auto frames = run("wave",
                                {QStringLiteral("direction=%1").arg(c.direction),
                                 QStringLiteral("amplitude=%1").arg(c.amplitude),
                                 QStringLiteral("wavelength=%1").arg(c.wavelength),
                                 QStringLiteral("speed=%1").arg(c.speed)},
                                50, 1, durationMs);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // Seconds since the first frame: at 40 ms, frame 25 is t = 1.
            const double t = k * (durationMs / 1000.0);
            ASSERT_EQ(count(frames[k]), 64);
            for (int x = 0; x < 8; ++x)
                for (int z = 0; z < 8; ++z) {
                    // Distance along the direction of travel, in LEDs. On the diagonal the
                    // division by the square root of 2 keeps the wavelength in the same unit: from
                    // (0, 0) to (7, 7) it is 14 / 1.414, about 9.9.
                    const double u = c.direction[0] == 'x'   ? x
                                     : c.direction[0] == 'z' ? z
                                                             : (x + z) / std::sqrt(2.0);
                    // Summed as the effect sums, so a height exactly between two LEDs rounds
                    // the same way.
                    const double h =
                        3.5 + c.amplitude * std::sin(2 * std::numbers::pi / c.wavelength * u +
                                                     2 * std::numbers::pi * c.speed * t);
                    // onlyHeight gives -1 for a column with no lit LED or several, which no
                    // surface height equals, so this also checks that there is exactly one. The
                    // heights stay within 3.5 plus or minus 3.5, that is 0 to 7. With amplitude 0
                    // the height is 3.5, and lround makes it 4 in each column.
                    ASSERT_EQ(onlyHeight(frames[k], x, z), static_cast<int>(std::lround(h)))
                        << "frame " << k << " column " << x << "," << z;
                }
        }
    }
}

// Checks the symmetry a ripple must have and repeats no formula, so it holds for whatever height
// the effect gives to a distance.
TEST(RippleEffect, OneLedPerColumnAndTheSameAtTheSameDistanceFromTheCentre)
{
    const auto frames = run("ripple", {QStringLiteral("wavelength=5"), "speed=1.5"}, 40, 1, 30);
    // Whole surfaces, one per frame; the set keeps the different ones, which tells a moving ripple
    // from a still picture.
    std::set<std::vector<int>> shapes;
    for (const CubeBuffer& f : frames) {
        std::vector<int> heights;
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z) {
                const int h = onlyHeight(f, x, z);
                // Asserted before the mirror checks: the -1 for a column without a single height
                // would equal the -1 of its mirror image and pass.
                ASSERT_GE(h, 0);
                // The centre's symmetries: mirrored left-right, front-back and across the
                // diagonal, the distance and so the height stay.
                EXPECT_EQ(onlyHeight(f, 7 - x, z), h);
                EXPECT_EQ(onlyHeight(f, x, 7 - z), h);
                EXPECT_EQ(onlyHeight(f, z, x), h);
                heights.push_back(h);
            }
        shapes.insert(heights);
    }
    EXPECT_GE(shapes.size(), 10u) << "the ripple does not move";
}

// Measures the strand's angle in each layer from the lit LEDs and compares it with the angle that
// the turns, the speed and the time of the frame call for.
TEST(HelixEffect, EachLayerHoldsTheStrandWhichWindsUpAndTurnsWithTime)
{
    const double turns = 1;
    const double speed = 0.5;
    const int durationMs = 50;
    const auto frames =
        run("helix", {QStringLiteral("turns=1"), "speed=0.5", "thickness=0.5"}, 40, 1, durationMs);
    // Averages the offsets of the layer's lit LEDs from the centre at 3.5, 3.5 and returns the
    // angle of that mean. The mean must lie about 3 LEDs out, which gives the angle a meaning: a
    // ring or a disc around the centre would average to nearly nothing.
    auto angleOf = [](const CubeBuffer& f, int y) {
        double sx = 0, sz = 0;
        int n = 0;
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z)
                if (lit(f, x, y, z)) {
                    sx += x - 3.5;
                    sz += z - 3.5;
                    ++n;
                }
        EXPECT_GT(n, 0) << "layer " << y << " is dark";
        EXPECT_NEAR(std::hypot(sx / n, sz / n), 3.0, 0.75) << "layer " << y;
        return std::atan2(sz / n, sx / n);
    };
    // Compares angles across the jump at a full turn: remainder brings the difference between -pi
    // and pi, so 0.1 and 2 pi + 0.1 are equal. The 0.35 allowed is about 20 degrees, or one LED at
    // a distance of 3.
    auto near = [](double a, double b) {
        const double d = std::remainder(a - b, 2 * std::numbers::pi);
        return std::abs(d) < 0.35;
    };
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const double t = k * durationMs / 1000.0;
        for (int y = 0; y < 8; ++y) {
            // One turn over eight layers is 45 degrees a layer, and 0.5 turns/s at 50 ms adds 9
            // degrees a frame.
            const double expected = 2 * std::numbers::pi * (turns * y / 8 + speed * t);
            EXPECT_TRUE(near(angleOf(frames[k], y), expected)) << "frame " << k << " layer " << y;
        }
    }
}

// Keeps to what can be counted from outside: an upper bound on the lit LEDs, a moment with many
// lit, and a lone LED that climbs.
TEST(FireworksEffect, NoMoreLitThanTheRocketsSparksAndEveryRocketBursts)
{
    for (int rockets : {1, 3, 8})
        for (int burst : {4, 30, 64})
            for (std::int64_t seed : Seeds) {
                SCOPED_TRACE(testing::Message()
                             << rockets << " rockets, bursts of " << burst << ", seed " << seed);
                const auto frames = run("fireworks",
                                        {QStringLiteral("rockets-at-once=%1").arg(rockets),
                                         QStringLiteral("burst-size=%1").arg(burst)},
                                        300, seed);
                int most = 0;
                int risingAlone = 0;
                for (std::size_t k = 0; k < frames.size(); ++k) {
                    const int n = count(frames[k]);
                    // A bound and not an exact number, because sparks that share an LED count
                    // once.
                    ASSERT_LE(n, rockets * burst) << "frame " << k;
                    most = std::max(most, n);
                    // A rocket on its way up: one LED, lit straight above where one was.
                    if (k > 0 && n == 1) {
                        forLit(frames[k], [&](int x, int y, int z) {
                            // Counts frames where the single lit LED has moved up by one layer
                            // since the frame before.
                            risingAlone += y > 0 && lit(frames[k - 1], x, y - 1, z);
                        });
                    }
                }
                // Bursts of 4 must light more than 2 LEDs at some time, those of 30 and 64 more
                // than 4. A single rising LED does not reach either.
                EXPECT_GT(most, std::min(burst / 2, 4)) << "no burst";
                // Asked for one rocket alone: with more, sparks of one can be lit while another
                // rises, and the count above needs a cube with one lit LED.
                if (rockets == 1) {
                    EXPECT_GT(risingAlone, 10) << "no rocket rises";
                }
            }
}

// Uses three views of each frame: the number of lit LEDs shows that the body does not overlap
// itself, a flood fill shows that it is in one piece, and a comparison with the frame before shows
// a single step. The snake grows from one LED, so at length 8 frame 7 is the first with all eight.
TEST(SnakeEffect, ConnectedInsideNeverCrossingAndMovingOneStepAtATime)
{
    for (int length : {2, 8, 64})
        for (std::int64_t seed : Seeds) {
            SCOPED_TRACE(testing::Message() << "length " << length << " seed " << seed);
            const auto frames = run("snake", {QStringLiteral("length=%1").arg(length)}, 400, seed);
            for (std::size_t k = 0; k < frames.size(); ++k) {
                // As long as its body, so no LED holds two pieces of it.
                ASSERT_EQ(count(frames[k]), std::min<int>(static_cast<int>(k) + 1, length))
                    << "frame " << k;
                // Connected through face neighbours.
                std::set<int> seen;
                std::queue<std::array<int, 3>> todo;
                forLit(frames[k], [&](int x, int y, int z) {
                    // Both are empty just for the first lit LED, which becomes the start of the
                    // flood fill; later calls change nothing.
                    if (todo.empty() && seen.empty()) {
                        todo.push({x, y, z});
                        // A number of the test's own that differs for each place in the cube. It
                        // is not ledIndex, which counts rows from the top, so the two must not be
                        // mixed.
                        seen.insert(x + 8 * y + 64 * z);
                    }
                });
                while (!todo.empty()) {
                    const auto [x, y, z] = todo.front();
                    todo.pop();
                    const int steps[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                             {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
                    for (const auto& s : steps) {
                        // A neighbour may lie outside the cube, at -1 or 8, so the line below
                        // relies on lit() to answer for such places.
                        const int nx = x + s[0], ny = y + s[1], nz = z + s[2];
                        // The order matters: lit() is asked first, so seen holds lit LEDs and its
                        // size can be compared with the count. insert reports whether a place is
                        // new, which queues it once and lets the loop end.
                        if (lit(frames[k], nx, ny, nz) && seen.insert(nx + 8 * ny + 64 * nz).second)
                            todo.push({nx, ny, nz});
                    }
                }
                ASSERT_EQ(static_cast<int>(seen.size()), count(frames[k])) << "frame " << k;
                if (k == 0)
                    continue;
                // One new LED, next to the snake as it was.
                int added = 0;
                forLit(frames[k], [&](int x, int y, int z) {
                    if (lit(frames[k - 1], x, y, z))
                        return;
                    // Lit now and dark before, so this is the new head. The tail that went out
                    // does not appear here, as the loop visits lit LEDs.
                    ++added;
                    EXPECT_TRUE(
                        lit(frames[k - 1], x + 1, y, z) || lit(frames[k - 1], x - 1, y, z) ||
                        lit(frames[k - 1], x, y + 1, z) || lit(frames[k - 1], x, y - 1, z) ||
                        lit(frames[k - 1], x, y, z + 1) || lit(frames[k - 1], x, y, z - 1))
                        << "jumped, frame " << k;
                });
                EXPECT_EQ(added, 1) << "frame " << k;
            }
        }
}

// Keeps its own count of how many LEDs should be lit and compares each frame with the one before,
// byte by byte, to show that none changes against the current direction.
TEST(SparkleEffect, LightsUntilFullThenGoesOutKeepingWhatItHasDone)
{
    for (int speed : {1, 7, 100, 512})
        for (std::int64_t seed : Seeds) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << " seed " << seed);
            // Frames needed to fill or empty the cube, rounded up: at speed 7 it is (512 + 6) / 7
            // = 74, the last of them a shorter step.
            const int perPhase = (512 + speed - 1) / speed;
            // Three phases and five frames more cover filling, emptying and filling again. Speed 1
            // needs the most, 3 * 512 + 5 = 1541, still below the cap.
            const auto frames = run("sparkle", {QStringLiteral("speed=%1").arg(speed)},
                                    std::min(3 * perPhase + 5, 1600), seed);
            int n = 0;
            bool filling = true;
            for (std::size_t k = 0; k < frames.size(); ++k) {
                // The last step of a phase is cut at the limit: speed 100 gives 100 up to 500,
                // then 512, and goes back with 412, down to 12 and 0.
                const int expected = filling ? std::min(512, n + speed) : std::max(0, n - speed);
                ASSERT_EQ(count(frames[k]), expected) << "frame " << k;
                if (k > 0)
                    for (int i = 0; i < 512; ++i) {
                        // Filling, nothing goes out; emptying, nothing comes on.
                        if (filling) {
                            ASSERT_GE(frames[k][i], frames[k - 1][i]);
                        } else {
                            ASSERT_LE(frames[k][i], frames[k - 1][i]);
                        }
                    }
                n = expected;
                // The direction changes at a full or a dark cube and is kept in between. The 0
                // that n starts with does not count, as n already holds the first frame's number
                // here.
                if (n == 512 || n == 0)
                    filling = n == 0;
            }
        }
}

// The strip the text should show, built here from the font table's rows.
std::vector<std::uint8_t> stripFromTable(const QString& text)
{
    std::vector<std::uint8_t> strip;
    for (char32_t c : text.toUcs4()) {
        // glyph() returns null for a character the font lacks, so this helper may be used just
        // with characters that are in the table.
        const effects::font::Glyph* g = effects::font::glyph(c);
        for (int column = 0; column < g->width; ++column) {
            std::uint8_t bits = 0;
            // Turns rows into columns: bit number column of each row byte becomes bit number row
            // of the result. Row 0 is the top, and bit 0 of a row is the leftmost pixel.
            for (int row = 0; row < 8; ++row)
                bits |= ((g->rows[row] >> column) & 1) << row;
            strip.push_back(bits);
        }
        // A dark column follows each glyph, the last one too, so it is part of the strip's length
        // and of the periods worked out from it.
        strip.push_back(0);
    }
    return strip;
}

// Reads one upright line of the cube in the strip's form, with bit 0 for the top LED at y = 7, so
// the two bytes can be compared directly.
std::uint8_t columnAt(const CubeBuffer& f, int x, int z)
{
    std::uint8_t bits = 0;
    for (int row = 0; row < 8; ++row)
        bits |= std::uint8_t(lit(f, x, 7 - row, z)) << row;
    return bits;
}

TEST(TextEffect, TheFacesShowTheFontTablesColumnsScrollingAtTheSpeed)
{
    const QString text = QString::fromUtf8("Hi! Äß€°~g");
    const auto strip = stripFromTable(text);
    for (int depth : {1, 3, 8}) {
        SCOPED_TRACE(depth);
        // 20 columns/s at 100 ms: two columns per frame.
        const auto frames =
            run("text",
                {QStringLiteral("text=") + text, "speed=20", QStringLiteral("depth=%1").arg(depth)},
                60);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // The text comes in from the right: at offset 0, x = 7 shows strip column 0 and the
            // rest is dark. At the largest offset, size + 6, x = 0 shows the last column, size -
            // 1. One step further it would be gone, and the next round begins.
            const int period = static_cast<int>(strip.size()) + 7;
            const int offset = static_cast<int>(2 * k) % period;
            for (int x = 0; x < 8; ++x) {
                const int i = offset + x - 7;
                // Places before the start or past the end of the strip are dark.
                const std::uint8_t want = i >= 0 && i < int(strip.size()) ? strip[i] : 0;
                // The same column is expected in each of the front depth layers, and darkness
                // behind them.
                for (int z = 0; z < 8; ++z)
                    ASSERT_EQ(columnAt(frames[k], x, z), z < depth ? want : 0)
                        << "frame " << k << " x " << x << " z " << z;
            }
        }
    }
}

TEST(TextEffect, AroundThePathRunsOverTheFourSideFacesReadFromOutside)
{
    const QString text = QStringLiteral("Around the cube");
    const auto strip = stripFromTable(text);
    // The ring, each face read left to right from outside: front, right, back, left.
    std::vector<std::pair<int, int>> ring;
    // Each of the four loops leaves out the last column of its face, which the next face begins
    // with. So a corner is in the ring once, and the ring has 4 * 7 = 28 places.
    for (int x = 0; x < 7; ++x)
        ring.push_back({x, 0});
    for (int z = 0; z < 7; ++z)
        ring.push_back({7, z});
    for (int x = 7; x > 0; --x)
        ring.push_back({x, 7});
    for (int z = 7; z > 0; --z)
        ring.push_back({0, z});
    const auto frames =
        run("text", {QStringLiteral("text=") + text, "path=around", "speed=10"}, 120);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        // Like the period on the front face, with 28 places in place of 8: the text enters at
        // place 27, and the round ends when its last column has passed place 0.
        const int period = static_cast<int>(strip.size()) + 27;
        // run() uses 100 ms a frame unless told otherwise, so 10 columns/s is one column for each
        // frame.
        const int offset = static_cast<int>(k) % period;
        CubeBuffer expected{};
        for (int p = 0; p < 28; ++p) {
            const int i = offset + p - 27;
            if (i < 0 || i >= int(strip.size()))
                continue;
            for (int row = 0; row < 8; ++row)
                if (strip[i] >> row & 1)
                    effects::light(expected, ring[p].first, 7 - row, ring[p].second);
        }
        // Compares the whole cube, so an LED lit inside the ring fails as well as a wrong one on
        // it.
        ASSERT_EQ(frames[k], expected) << "frame " << k;
    }
}

TEST(TextFont, CoversPrintableAsciiAndTheGermanLettersEuroAndDegreeWithinEightByEight)
{
    QString wanted = QString::fromUtf8("ÄÖÜäöüß€°");
    // Adds 0x20 to 0x7e, which is 95 characters, to the nine above.
    for (char c = 0x20; c < 0x7f; ++c)
        wanted += QLatin1Char(c);
    std::set<std::array<std::uint8_t, 8>> drawings;
    for (char32_t c : wanted.toUcs4()) {
        const effects::font::Glyph* g = effects::font::glyph(c);
        // Asserted, because the lines below read through the pointer.
        ASSERT_NE(g, nullptr) << "missing U+" << std::hex << unsigned(c);
        EXPECT_GE(g->width, 1);
        EXPECT_LE(g->width, 8);
        // A row may use just the lowest width bits: a glyph 3 wide needs rows below 8. A higher
        // bit would be a pixel outside the glyph, which no column loop reaches.
        for (std::uint8_t row : g->rows)
            EXPECT_LT(row, 1u << g->width);
        if (c != U' ') {
            EXPECT_TRUE(drawings.insert(g->rows).second)
                << "two glyphs look alike: U+" << std::hex << unsigned(c);
        }
    }
    // The font has exactly the wanted characters, 95 + 9 = 104. A character added to the table has
    // to be added to this test too. QString counts UTF-16 units, which equals characters here
    // because each of them fits in one.
    EXPECT_EQ(effects::font::characters().size(), static_cast<std::size_t>(wanted.size()));
    EXPECT_EQ(effects::font::glyph(U'\t'), nullptr);
    EXPECT_EQ(effects::font::glyph(U'☃'), nullptr);
}

// Has just the frames to go by, so it takes the mean place of the lit LEDs for the ball's centre
// and allows for the error this brings.
TEST(BouncingBallEffect, ASphereOfTheRadiusMovingNoFasterThanItsSpeed)
{
    for (double radius : {0.5, 1.5, 3.0})
        for (std::int64_t seed : Seeds) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " seed " << seed);
            const double speed = 12;
            const auto frames = run(
                "ball",
                {QStringLiteral("radius=%1").arg(radius), QStringLiteral("speed=%1").arg(speed)},
                150, seed, 50);
            std::array<double, 3> before{};
            // Range of the estimated centre. A ball between the walls has 7 - 2 * radius of room
            // on each axis, and the last check asks for that less 1.5. Radius 0.5 must cover more
            // than 4.5 LEDs, while for radius 3 the bound is negative and holds by itself.
            std::array<double, 3> lowest{9, 9, 9}, highest{-1, -1, -1};
            for (std::size_t k = 0; k < frames.size(); ++k) {
                std::array<double, 3> c{};
                const int n = count(frames[k]);
                ASSERT_GT(n, 0);
                forLit(frames[k], [&](int x, int y, int z) {
                    c[0] += x / double(n);
                    c[1] += y / double(n);
                    c[2] += z / double(n);
                });
                // Every lit LED near the sphere, every LED well inside it lit.
                for (int x = 0; x < 8; ++x)
                    for (int y = 0; y < 8; ++y)
                        for (int z = 0; z < 8; ++z) {
                            const double d = std::hypot(x - c[0], y - c[1], z - c[2]);
                            if (lit(frames[k], x, y, z)) {
                                // The allowance of 0.9 covers the distance between the estimated
                                // centre and the real one, together with the rounding to whole
                                // LEDs.
                                ASSERT_LE(d, radius + 0.9) << "frame " << k;
                            } else {
                                // At radius 0.5 this bound is negative and can't fail; it tells
                                // something for the larger balls.
                                ASSERT_GT(d, radius - 0.9) << "frame " << k;
                            }
                        }
                if (k > 0) {
                    // At 12 LEDs/s a frame of 50 ms moves the ball by 0.6 at most. The other 1.8
                    // are for the estimate, which jumps when LEDs at the edge come on or go out.
                    EXPECT_LE(std::hypot(c[0] - before[0], c[1] - before[1], c[2] - before[2]),
                              speed * 0.05 + 1.8)
                        << "frame " << k;
                }
                for (int i = 0; i < 3; ++i) {
                    lowest[i] = std::min(lowest[i], c[i]);
                    highest[i] = std::max(highest[i], c[i]);
                }
                before = c;
            }
            // Over 7.5 s at 12 LEDs/s it has been across the cube in every direction.
            for (int i = 0; i < 3; ++i)
                EXPECT_GT(highest[i] - lowest[i], 7 - 2 * radius - 1.5) << "axis " << i;
        }
}

// Checks the bottom layer against the geometry of the plane and then the other layers against the
// bottom one.
TEST(RotatingPlaneEffect, AVerticalPlaneThroughTheCentreAtTheAngleOfTheMoment)
{
    const double speed = 0.3;
    const int durationMs = 70;
    const auto frames = run("turn", {QStringLiteral("speed=0.3")}, 50, 1, durationMs);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const double angle = 2 * std::numbers::pi * speed * k * durationMs / 1000.0;
        int inLayer = 0;
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z) {
                const bool on = lit(frames[k], x, 0, z);
                inLayer += on;
                // Vertical: every layer alike; through the centre: symmetric about its axis.
                for (int y = 1; y < 8; ++y)
                    ASSERT_EQ(lit(frames[k], x, y, z), on);
                ASSERT_EQ(lit(frames[k], 7 - x, 0, 7 - z), on);
                // Distance of the column from the plane, as the product of its offset from the
                // centre with the plane's unit normal (-sin, cos). At angle 0 this is |z - 3.5|,
                // so the layers z = 3 and z = 4 are both 0.5 away.
                const double distance =
                    std::abs(-std::sin(angle) * (x - 3.5) + std::cos(angle) * (z - 3.5));
                if (distance < 0.49) {
                    ASSERT_TRUE(on) << "frame " << k << " gap at " << x << "," << z;
                }
                // Two LEDs of every row along the axis the plane runs closer to.
                const double reach = std::max(std::abs(std::sin(angle)), std::abs(std::cos(angle)));
                if (distance > reach + 0.01) {
                    ASSERT_FALSE(on) << "frame " << k << " off the plane at " << x << "," << z;
                }
            }
        // Two LEDs in each of eight rows at whatever angle, so the plane does not get brighter or
        // darker as it turns.
        EXPECT_EQ(inLayer, 16) << "frame " << k;
    }
}

// Works out from the frame number alone which planes should be lit, for both directions on each
// axis.
TEST(FillEffect, FillsPlaneByPlaneFromOneSideThenEmptiesFromTheSame)
{
    for (int axis = 0; axis < 3; ++axis)
        for (const char* direction : {"forward", "backward"}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " " << direction);
            const bool backward = direction[0] == 'b';
            const auto frames = run("fill",
                                    {QStringLiteral("axis=") + QChar(u'x' + axis),
                                     QStringLiteral("direction=%1").arg(direction)},
                                    40);
            for (std::size_t k = 0; k < frames.size(); ++k) {
                const int phase = static_cast<int>(k) % 16;
                // A round has 16 frames: phases 0 to 7 show 1 to 8 planes, phases 8 to 15 show 7
                // down to 0. Phase 7 is the full cube and phase 15 the dark one.
                const int planes = phase < 8 ? phase + 1 : 15 - phase;
                ASSERT_EQ(count(frames[k]), 64 * planes) << "frame " << k;
                // Filling from the start side; emptying leaves the far side for last.
                for (int c = 0; c < 8; ++c) {
                    // Counts planes from the side the filling starts at, so backward makes plane 7
                    // step 0.
                    const int step = backward ? 7 - c : c;
                    // In phase 10 the steps above 2 are lit, 3 to 7, which are the five planes
                    // that 15 - 10 gives.
                    const bool on = phase < 8 ? step <= phase : step > phase - 8;
                    // Reads one LED of each plane, at 3, 4 across the axis; the count above speaks
                    // for the others.
                    const effects::Point p = effects::onAxis(effects::Axis(axis), c, 3, 4);
                    ASSERT_EQ(lit(frames[k], p.x, p.y, p.z), on) << "frame " << k << " plane " << c;
                }
                if (k > 0) {
                    // Monotone within each half.
                    const int before = count(frames[k - 1]);
                    if (phase > 0 && phase < 8) {
                        EXPECT_GT(count(frames[k]), before);
                    }
                    if (phase >= 8) {
                        EXPECT_LT(count(frames[k]), before);
                    }
                }
            }
        }
}

TEST(EffectDeterminism, TheSameSeedGivesTheSameFramesAndRandomEffectsDifferByTheSeed)
{
    // The effects that must change with the seed. A new effect that uses chance has to be added,
    // or the branch for effects without chance fails it.
    const std::set<QString> random = {"rain",  "voxels",  "box",  "fireworks",
                                      "snake", "sparkle", "ball", "formula"};
    for (const effects::Effect* e : effects::all()) {
        SCOPED_TRACE(e->name().toStdString());
        QStringList set;
        // formula has chance just where its expression asks for it, so it gets one that does. Its
        // Math.random() must therefore follow the seed.
        if (e->name() == QLatin1String("formula"))
            set << QStringLiteral("expression=Math.random() < 0.1");
        const QByteArray name = e->name().toLatin1();
        // The number of frames matters for the last check, which wants the first and last frame to
        // differ. Frame 79 of fill is in phase 15 and dark, while frame 0 shows a plane; with 81
        // frames the last one would repeat the first.
        const auto first = run(name.constData(), set, 80, 7);
        // A second run in the same process also catches random state that is left over from the
        // first.
        EXPECT_EQ(run(name.constData(), set, 80, 7), first);
        const auto other = run(name.constData(), set, 80, 8);
        if (random.count(e->name())) {
            EXPECT_NE(other, first);
        } else {
            EXPECT_EQ(other, first) << "a seed changes an effect without chance";
        }
        // The frames move.
        EXPECT_NE(first.front(), first.back());
    }
}

TEST(TurningEffects, KeepTheirLitCountThroughATurn)
{
    struct Case
    {
        const char* effect;
        QStringList set;
    };
    // 1 turn/s at 5 ms a frame: 1.8 degrees a step, so every angle the grid favours is met.
    const std::vector<Case> cases{
        {"turn", {QStringLiteral("speed=1")}},
        {"helix", {QStringLiteral("speed=1"), "turns=1", "thickness=0.5"}},
        {"helix", {QStringLiteral("speed=1"), "turns=2", "thickness=1"}},
        {"helix", {QStringLiteral("speed=1"), "turns=0.25", "thickness=2.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " " << c.set.join(' ').toStdString());
        // 200 frames of 5 ms make one second, which is a whole turn at 1 turn/s.
        const auto frames = run(c.effect, c.set, 200, 1, 5);
        int fewest = 512, most = 0;
        for (const CubeBuffer& f : frames) {
            fewest = std::min(fewest, count(f));
            most = std::max(most, count(f));
        }
        // A flicker of a tenth is what the eye catches on a cube this small.
        EXPECT_GT(fewest, 0);
        // The division drops the fraction. The turning plane lights 16 * 8 = 128 LEDs, so it may
        // vary by 12.
        EXPECT_LE(most - fewest, most / 10) << "from " << fewest << " to " << most << " lit";
    }
}

// Runs long enough for the ball to get everywhere and gathers where it has been, for each radius
// and at the end for all of them together.
TEST(BouncingBallEffect, ReachesEveryWallAtEveryRadiusAndTheLargestStillMoves)
{
    // Kept outside the loop over the radii, so it gathers the LEDs lit by balls of each size. In
    // the end none of the 512 may have stayed dark, the corners included.
    CubeBuffer everLit{};
    for (double radius : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        // Lowest and highest lit coordinate on each axis over the runs.
        std::array<int, 3> low{8, 8, 8}, high{-1, -1, -1};
        // At radius 3.5 the ball is 7 across, as far as the outermost LEDs are apart, so it could
        // easily be stuck in the middle. Two different frames are enough to show that it is not.
        std::set<CubeBuffer> distinct;
        std::vector<CubeBuffer> frames;
        for (std::int64_t seed : Seeds) {
            // 3000 frames of 50 ms are 150 s of movement for each seed.
            const auto more =
                run("ball", {QStringLiteral("radius=%1").arg(radius), "speed=8"}, 3000, seed, 50);
            frames.insert(frames.end(), more.begin(), more.end());
        }
        for (const CubeBuffer& f : frames) {
            distinct.insert(f);
            forLit(f, [&](int x, int y, int z) {
                const int at[3] = {x, y, z};
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], at[i]);
                    high[i] = std::max(high[i], at[i]);
                }
                // count() takes any byte other than 0 as lit, so a 1 is enough.
                everLit[effects::ledIndex(x, y, z)] = 1;
            });
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(low[i], 0) << "axis " << i;
            EXPECT_EQ(high[i], 7) << "axis " << i;
        }
        EXPECT_GT(distinct.size(), 1u) << "the ball stands still";
    }
    EXPECT_EQ(count(everLit), 512);
}

} // namespace
