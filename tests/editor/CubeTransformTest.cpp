#include "CubeTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct Lit
{
    int x;
    int y;
    int z;
    std::uint8_t value;
};

CubeBuffer cubeOf(const std::vector<Lit>& leds)
{
    CubeBuffer cube{};
    for (const Lit& led : leds)
        cube[static_cast<std::size_t>(LedIndex(led.x, led.y, led.z))] = led.value;
    return cube;
}

// Values 0, 1 and larger "on" values, so a transform that lost or changed a byte shows.
CubeBuffer randomCube(std::uint32_t seed)
{
    std::mt19937 random(seed);
    CubeBuffer cube{};
    for (auto& led : cube)
        led = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 256);
    return cube;
}

int countLit(const CubeBuffer& cube)
{
    return static_cast<int>(std::count_if(cube.begin(), cube.end(), [](auto v) { return v != 0; }));
}

const CubeOperation Shifts[] = {CubeOperation::ShiftLeft,    CubeOperation::ShiftRight,
                                CubeOperation::ShiftUp,      CubeOperation::ShiftDown,
                                CubeOperation::ShiftForward, CubeOperation::ShiftBack};
const CubeOperation Rotations[] = {CubeOperation::RotateVertical, CubeOperation::RotateFrontBack,
                                   CubeOperation::RotateLeftRight};
const CubeOperation Mirrors[] = {CubeOperation::MirrorLeftRight, CubeOperation::MirrorTopBottom,
                                 CubeOperation::MirrorFrontBack};

TEST(CubeTransformTest, LedIndexFollowsTheProjectFileOrder)
{
    struct Case
    {
        int x, y, z, index;
    } cases[] = {
        {0, 7, 0, 0},   // the file starts with the front layer's top row, left end
        {1, 7, 0, 1},   // columns run left to right
        {0, 6, 0, 8},   // then the next row down
        {0, 0, 0, 56},  // front bottom left
        {0, 7, 1, 64},  // the next layer back
        {7, 0, 7, 511}, // back bottom right is the last byte
        {3, 2, 1, 107},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LedIndex(c.x, c.y, c.z), c.index) << c.x << "," << c.y << "," << c.z;
    for (int bad : {-1, 8}) {
        EXPECT_THROW(LedIndex(bad, 0, 0), std::out_of_range);
        EXPECT_THROW(LedIndex(0, bad, 0), std::out_of_range);
        EXPECT_THROW(LedIndex(0, 0, bad), std::out_of_range);
    }
}

// Three LEDs of different values at known places, and where each must land. An entry
// missing from `after` is an LED that left the cube.
TEST(CubeTransformTest, HandMadeCubeLandsWhereExpected)
{
    const Lit a{0, 0, 0, 1}; // front, bottom, left corner
    const Lit b{7, 2, 5, 2};
    const Lit c{3, 7, 7, 200}; // on the top, in the back layer
    const CubeBuffer before = cubeOf({a, b, c});
    struct Case
    {
        CubeOperation operation;
        bool wrap;
        std::vector<Lit> after;
    } cases[] = {
        {CubeOperation::ShiftLeft, false, {{6, 2, 5, 2}, {2, 7, 7, 200}}},
        {CubeOperation::ShiftLeft, true, {{7, 0, 0, 1}, {6, 2, 5, 2}, {2, 7, 7, 200}}},
        {CubeOperation::ShiftRight, false, {{1, 0, 0, 1}, {4, 7, 7, 200}}},
        {CubeOperation::ShiftRight, true, {{1, 0, 0, 1}, {0, 2, 5, 2}, {4, 7, 7, 200}}},
        {CubeOperation::ShiftUp, false, {{0, 1, 0, 1}, {7, 3, 5, 2}}},
        {CubeOperation::ShiftUp, true, {{0, 1, 0, 1}, {7, 3, 5, 2}, {3, 0, 7, 200}}},
        {CubeOperation::ShiftDown, false, {{7, 1, 5, 2}, {3, 6, 7, 200}}},
        {CubeOperation::ShiftDown, true, {{0, 7, 0, 1}, {7, 1, 5, 2}, {3, 6, 7, 200}}},
        {CubeOperation::ShiftForward, false, {{7, 2, 4, 2}, {3, 7, 6, 200}}},
        {CubeOperation::ShiftForward, true, {{0, 0, 7, 1}, {7, 2, 4, 2}, {3, 7, 6, 200}}},
        {CubeOperation::ShiftBack, false, {{0, 0, 1, 1}, {7, 2, 6, 2}}},
        {CubeOperation::ShiftBack, true, {{0, 0, 1, 1}, {7, 2, 6, 2}, {3, 7, 0, 200}}},
        // Seen from above, clockwise: the front-left corner goes to the back-left corner,
        // the right side to the front.
        {CubeOperation::RotateVertical, false, {{0, 0, 7, 1}, {5, 2, 0, 2}, {7, 7, 4, 200}}},
        // Seen from the front, clockwise: the bottom-left corner goes to the top-left one,
        // the top to the right.
        {CubeOperation::RotateFrontBack, false, {{0, 7, 0, 1}, {2, 0, 5, 2}, {7, 4, 7, 200}}},
        // Seen from the right, clockwise: the front goes to the bottom, the top to the front.
        {CubeOperation::RotateLeftRight, false, {{0, 0, 7, 1}, {7, 5, 5, 2}, {3, 7, 0, 200}}},
        {CubeOperation::MirrorLeftRight, false, {{7, 0, 0, 1}, {0, 2, 5, 2}, {4, 7, 7, 200}}},
        {CubeOperation::MirrorTopBottom, false, {{0, 7, 0, 1}, {7, 5, 5, 2}, {3, 0, 7, 200}}},
        {CubeOperation::MirrorFrontBack, false, {{0, 0, 7, 1}, {7, 2, 2, 2}, {3, 7, 0, 200}}},
    };
    for (const auto& k : cases) {
        const CubeTransform t(k.operation, k.wrap);
        EXPECT_EQ(t(before), cubeOf(k.after)) << t.name().toStdString() << " wrap " << k.wrap;
    }
    // Wrap-around changes nothing but the shifts.
    for (auto op : {CubeOperation::RotateVertical, CubeOperation::MirrorTopBottom})
        EXPECT_EQ(transformed(before, op, true), transformed(before, op, false));
}

TEST(CubeTransformTest, InvertLightsTheDarkAndDarkensEveryLitValue)
{
    const CubeBuffer before = cubeOf({{0, 0, 0, 1}, {7, 2, 5, 2}, {3, 7, 7, 200}});
    CubeBuffer expected;
    expected.fill(1);
    for (int i : {LedIndex(0, 0, 0), LedIndex(7, 2, 5), LedIndex(3, 7, 7)})
        expected[static_cast<std::size_t>(i)] = 0;
    const CubeBuffer once = transformed(before, CubeOperation::Invert);
    EXPECT_EQ(once, expected);
    EXPECT_EQ(countLit(transformed(once, CubeOperation::Invert)), 3);
}

TEST(CubeTransformTest, RotatingFourTimesOrMirroringTwiceIsTheIdentity)
{
    const CubeBuffer cube = randomCube(16);
    auto repeat = [&](CubeOperation op, int times) {
        const CubeTransform t(op);
        CubeBuffer out = cube;
        for (int i = 0; i < times; ++i)
            out = t(out);
        return out;
    };
    for (auto op : Rotations) {
        const QString name = CubeTransform(op).name();
        for (int times = 1; times < 4; ++times)
            EXPECT_NE(repeat(op, times), cube) << name.toStdString() << " x" << times;
        EXPECT_EQ(repeat(op, 4), cube) << name.toStdString();
    }
    for (auto op : Mirrors) {
        EXPECT_NE(repeat(op, 1), cube) << CubeTransform(op).name().toStdString();
        EXPECT_EQ(repeat(op, 2), cube) << CubeTransform(op).name().toStdString();
    }
}

TEST(CubeTransformTest, ShiftWithWrapLosesNothingAndWithoutLosesTheEdgeLayer)
{
    const CubeBuffer cube = randomCube(7);
    // Each shift with its opposite, and the coordinate of the layer it pushes out.
    struct Case
    {
        CubeOperation shift;
        CubeOperation back;
        int leavingIndex(int a, int b) const
        {
            switch (shift) {
            case CubeOperation::ShiftLeft:
                return LedIndex(0, a, b);
            case CubeOperation::ShiftRight:
                return LedIndex(7, a, b);
            case CubeOperation::ShiftUp:
                return LedIndex(a, 7, b);
            case CubeOperation::ShiftDown:
                return LedIndex(a, 0, b);
            case CubeOperation::ShiftForward:
                return LedIndex(a, b, 0);
            default:
                return LedIndex(a, b, 7);
            }
        }
    } cases[] = {
        {CubeOperation::ShiftLeft, CubeOperation::ShiftRight},
        {CubeOperation::ShiftRight, CubeOperation::ShiftLeft},
        {CubeOperation::ShiftUp, CubeOperation::ShiftDown},
        {CubeOperation::ShiftDown, CubeOperation::ShiftUp},
        {CubeOperation::ShiftForward, CubeOperation::ShiftBack},
        {CubeOperation::ShiftBack, CubeOperation::ShiftForward},
    };
    for (const auto& c : cases) {
        const std::string name = CubeTransform(c.shift).name().toStdString();

        const CubeTransform wrap(c.shift, true);
        CubeBuffer round = cube;
        for (int i = 0; i < CubeEdge; ++i) {
            round = wrap(round);
            if (i == 0) {
                EXPECT_NE(round, cube) << name;
                EXPECT_EQ(transformed(round, c.back, true), cube) << name;
            }
        }
        EXPECT_EQ(round, cube) << name << ": eight steps around come back";

        CubeBuffer withoutEdge = cube;
        for (int a = 0; a < CubeEdge; ++a)
            for (int b = 0; b < CubeEdge; ++b)
                withoutEdge[static_cast<std::size_t>(c.leavingIndex(a, b))] = 0;
        const CubeBuffer lost = transformed(cube, c.shift);
        EXPECT_EQ(countLit(lost), countLit(withoutEdge)) << name;
        EXPECT_EQ(transformed(lost, c.back), withoutEdge) << name;
    }
}

TEST(CubeTransformTest, EveryOperationHasItsOwnName)
{
    std::vector<QString> names;
    for (int i = 0; i < CubeOperationCount; ++i)
        names.push_back(CubeTransform(static_cast<CubeOperation>(i)).name());
    EXPECT_EQ(names[0], QStringLiteral("Shift left"));
    EXPECT_EQ(names[static_cast<int>(CubeOperation::RotateVertical)],
              QString::fromUtf8("Rotate 90° about the vertical axis"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_FALSE(names.front().isEmpty());
}

} // namespace
