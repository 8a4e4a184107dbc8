#include "CubeModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class CubeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EditCube.fill(0);
        ViewCube.fill(0);
    }
};

TEST_F(CubeModelTest, IndexRuleAndItsBounds)
{
    EXPECT_EQ(CubeIndex(0, 0, 0), 0);
    EXPECT_EQ(CubeIndex(0, 0, 1), 1);
    EXPECT_EQ(CubeIndex(0, 1, 0), 8);
    EXPECT_EQ(CubeIndex(1, 0, 0), 64);
    EXPECT_EQ(CubeIndex(7, 7, 7), 511);
    for (auto bad : {-1, 8})
        EXPECT_THROW(CubeIndex(bad, 0, 0), std::out_of_range);
    EXPECT_THROW(CubeIndex(0, 8, 0), std::out_of_range);
    EXPECT_THROW(CubeIndex(0, 0, -1), std::out_of_range);
}

TEST_F(CubeModelTest, FillAndClearCountEveryLayer)
{
    FillCube();
    for (int layer = 0; layer < 8; ++layer)
        EXPECT_EQ(CountLitInLayer(layer), 64) << layer;
    ClearCube();
    for (int layer = 0; layer < 8; ++layer)
        EXPECT_EQ(CountLitInLayer(layer), 0) << layer;
}

TEST_F(CubeModelTest, ClearCubeLayerTouchesOnlyItsOwnBytes)
{
    struct Case
    {
        int layer;
        int first;
    } cases[] = {{0, 0}, {2, 128}, {7, 448}};
    for (const auto& c : cases) {
        FillCube();
        ClearCubeLayer(c.layer);
        for (int i = 0; i < CubeBytes; ++i) {
            const bool inLayer = i >= c.first && i < c.first + 64;
            ASSERT_EQ(EditCube[i], inLayer ? 0 : 1) << "layer " << c.layer << " byte " << i;
        }
    }
    EXPECT_THROW(ClearCubeLayer(8), std::out_of_range);
}

TEST_F(CubeModelTest, ToggleTreatsEveryNonzeroValueAsLit)
{
    ToggleLed(0, 0, 0);
    EXPECT_EQ(EditCube[0], 1);
    ToggleLed(0, 0, 0);
    EXPECT_EQ(EditCube[0], 0);

    EditCube[CubeIndex(3, 4, 5)] = 5; // as a loaded file may hold
    EXPECT_EQ(CountLitInLayer(3), 1);
    ToggleLed(3, 4, 5);
    EXPECT_EQ(EditCube[CubeIndex(3, 4, 5)], 0);
    ToggleLed(3, 4, 5);
    EXPECT_EQ(EditCube[CubeIndex(3, 4, 5)], 1);
}

TEST_F(CubeModelTest, RandomGivesOnlyZeroAndOneAndBothOfThem)
{
    EditCube.fill(7);
    SeedRandom(12345);
    RandomizeCube();
    int ones = 0;
    for (auto v : EditCube) {
        ASSERT_TRUE(v == 0 || v == 1) << int(v);
        ones += v;
    }
    // 512 fair draws: far outside this band means the coin is not fair.
    EXPECT_GT(ones, 180);
    EXPECT_LT(ones, 332);

    const CubeBuffer first = EditCube;
    RandomizeCube();
    EXPECT_NE(EditCube, first);
    SeedRandom(12345);
    RandomizeCube();
    EXPECT_EQ(EditCube, first) << "one generator, seeded once, gives a reproducible sequence";
}

TEST_F(CubeModelTest, ClockSeedingGivesADifferentPatternOnEveryStart)
{
    SeedRandom(12345);
    RandomizeCube();
    const CubeBuffer fixed = EditCube;

    SeedRandom(12345);
    SeedRandomFromClock();
    RandomizeCube();
    const CubeBuffer firstStart = EditCube;
    EXPECT_NE(firstStart, fixed) << "the clock seed must replace the earlier state";

    SeedRandomFromClock();
    RandomizeCube();
    EXPECT_NE(EditCube, firstStart) << "two starts a moment apart draw different patterns";
}

TEST_F(CubeModelTest, PublishCopiesValuesAsTheyAre)
{
    EditCube[0] = 2;
    EditCube[100] = 255;
    EditCube[511] = 1;
    ViewCube.fill(9);
    PublishCube();
    EXPECT_EQ(ViewCube, EditCube);
}

} // namespace
