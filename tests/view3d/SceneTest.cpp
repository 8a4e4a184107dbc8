#include "Scene.h"
#include "CubeModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

// The centre of an LED's cube in world units before rotation, from its layer, row, column.
Vec3 expectedCentre(int layer, int row, int column)
{
    return {(column - 3.5f) * 5.0f, (3.5f - row) * 5.0f, (3.5f - layer) * 5.0f};
}

TEST(SceneTest, DrawingLoopPlacesEveryLedOnceWhereItBelongs)
{
    struct Corner
    {
        int layer, row, column;
        Vec3 centre;
    };
    const Corner corners[] = {
        {0, 0, 0, {-17.5f, 17.5f, 17.5f}},
        {7, 7, 7, {17.5f, -17.5f, -17.5f}},
    };
    for (const Corner& k : corners) {
        const Vec3 e = expectedCentre(k.layer, k.row, k.column);
        EXPECT_FLOAT_EQ(e.x, k.centre.x);
        EXPECT_FLOAT_EQ(e.y, k.centre.y);
        EXPECT_FLOAT_EQ(e.z, k.centre.z);
    }

    std::set<int> seen;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int c = 0; c < 8; ++c) {
                const int index = LoopLedIndex(a, b, c);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, CubeBytes);
                seen.insert(index);
                const int layer = index / 64, row = index / 8 % 8, column = index % 8;
                ASSERT_EQ(index, CubeIndex(layer, row, column));
                const Vec3 at = LoopTranslation(a, b, c);
                const Vec3 want = expectedCentre(layer, row, column);
                EXPECT_FLOAT_EQ(at.x, want.x) << a << b << c;
                EXPECT_FLOAT_EQ(at.y, want.y) << a << b << c;
                EXPECT_FLOAT_EQ(at.z, want.z) << a << b << c;
            }
    EXPECT_EQ(seen.size(), 512u);
}

TEST(SceneTest, LoopDrawsBackLayerFirstAndFrontLayerLast)
{
    EXPECT_EQ(LoopLedIndex(0, 0, 0) / 64, 7);
    EXPECT_EQ(LoopLedIndex(7, 0, 0) / 64, 0);
    // Within a column the loop climbs, so row 7 comes before row 0.
    EXPECT_EQ(LoopLedIndex(0, 0, 0) / 8 % 8, 7);
    EXPECT_EQ(LoopLedIndex(0, 0, 7) / 8 % 8, 0);
}

TEST(SceneTest, AnyNonZeroByteIsLit)
{
    for (int value : {1, 2, 0x7f, 0x80, 0xff}) {
        const Color4 c = LedColor(static_cast<std::uint8_t>(value));
        EXPECT_FLOAT_EQ(c.r, 0.5f) << value;
        EXPECT_FLOAT_EQ(c.g, 0.5f) << value;
        EXPECT_FLOAT_EQ(c.b, 1.0f) << value;
        EXPECT_FLOAT_EQ(c.a, 0.8f) << value;
    }
    const Color4 dark = LedColor(0);
    EXPECT_FLOAT_EQ(dark.r, 0.3f);
    EXPECT_FLOAT_EQ(dark.g, 0.3f);
    EXPECT_FLOAT_EQ(dark.b, 0.3f);
    EXPECT_FLOAT_EQ(dark.a, 0.4f);
}

TEST(SceneTest, RotationCallsPerMode)
{
    struct Case
    {
        std::uint8_t mode;
        int count;
        RotationCall calls[2];
    };
    // Tick 3000 ms is 60 degrees; mouse angles 12.5 and -7.
    const Case cases[] = {
        {0, 1, {{60.0f, 1, 1, 1}, {}}},
        {1, 2, {{15.0f, 1, 0, 0}, {60.0f, 0, 1, 0}}},
        {2, 1, {{-45.0f, 1, 1, 1}, {}}},
        {3, 2, {{12.5f, 1, 0, 0}, {-7.0f, 0, 1, 0}}},
        {4, 0, {}},
    };
    for (const Case& k : cases) {
        RotationCall got[2]{};
        ASSERT_EQ(RotationCalls(k.mode, 3000, 12.5f, -7.0f, got), k.count) << int(k.mode);
        for (int i = 0; i < k.count; ++i) {
            EXPECT_FLOAT_EQ(got[i].angle, k.calls[i].angle) << int(k.mode) << " call " << i;
            EXPECT_EQ(got[i].x, k.calls[i].x);
            EXPECT_EQ(got[i].y, k.calls[i].y);
            EXPECT_EQ(got[i].z, k.calls[i].z);
        }
    }
}

TEST(SceneTest, AutoAngleIsWholeTickOverFiftyWithoutReduction)
{
    EXPECT_FLOAT_EQ(AutoRotationAngle(0), 0.0f);
    EXPECT_FLOAT_EQ(AutoRotationAngle(1000), 20.0f);
    EXPECT_FLOAT_EQ(AutoRotationAngle(18000), 360.0f);
    // Ticks between multiples of 50 ms turn the view smoothly, not in 1-degree steps.
    EXPECT_FLOAT_EQ(AutoRotationAngle(1025), 20.5f);
    EXPECT_FLOAT_EQ(AutoRotationAngle(1001), 20.02f);
    // After weeks of up-time the angle is huge and still passed on as it is.
    EXPECT_FLOAT_EQ(AutoRotationAngle(0xFFFFFFFFu), static_cast<float>(4294967295.0 / 50.0));
    RotationCall got[2];
    RotationCalls(0, 0xFFFFFFFFu, 0, 0, got);
    EXPECT_GT(got[0].angle, 8.5e7f);
}

TEST(SceneTest, TickSourceIsAMillisecondCounter)
{
    const std::uint32_t first = MonotonicTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const std::uint32_t second = MonotonicTickCount();
    // Milliseconds, not seconds or microseconds; the generous top only guards the unit.
    const std::uint32_t elapsed = second - first;
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(SceneTickSource, &MonotonicTickCount);
}

TEST(SceneTest, ZeroSizesClampToOnePixel)
{
    struct Case
    {
        int w, h, cw, ch;
        double aspect;
    };
    const Case cases[] = {
        {460, 360, 460, 360, 460.0 / 360.0},
        {0, 0, 1, 1, 1.0},
        {0, 200, 1, 200, 1.0 / 200.0},
        {300, 0, 300, 1, 300.0},
    };
    for (const Case& k : cases) {
        const ViewportSize v = ClampedViewport(k.w, k.h);
        EXPECT_EQ(v.width, k.cw);
        EXPECT_EQ(v.height, k.ch);
        EXPECT_DOUBLE_EQ(v.aspect(), k.aspect);
    }
}

} // namespace
