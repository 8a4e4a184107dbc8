#include "RotationState.h"

#include <gtest/gtest.h>

namespace {

class MouseRotationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RotAngleX = RotAngleY = 0.0f;
        LastMouseX = LastMouseY = 0;
    }
};

TEST_F(MouseRotationTest, FirstMoveAfterStartJumpsFromOrigin)
{
    MouseRotationMove(Qt::LeftButton, Qt::NoModifier, 100, 60);
    EXPECT_FLOAT_EQ(RotAngleY, 50.0f);
    EXPECT_FLOAT_EQ(RotAngleX, 30.0f);
    EXPECT_EQ(LastMouseX, 100);
    EXPECT_EQ(LastMouseY, 60);
}

TEST_F(MouseRotationTest, OnlyTheLeftButtonAloneTurns)
{
    struct Case
    {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    const Case ignored[] = {
        {Qt::NoButton, Qt::NoModifier},
        {Qt::RightButton, Qt::NoModifier},
        {Qt::MiddleButton, Qt::NoModifier},
        {Qt::LeftButton | Qt::RightButton, Qt::NoModifier},
        {Qt::LeftButton | Qt::MiddleButton, Qt::NoModifier},
        {Qt::LeftButton, Qt::ShiftModifier},
        {Qt::LeftButton, Qt::ControlModifier},
        {Qt::LeftButton, Qt::AltModifier},
    };
    LastMouseX = 10;
    LastMouseY = 20;
    for (const Case& k : ignored) {
        MouseRotationMove(k.buttons, k.modifiers, 300, 400);
        EXPECT_EQ(RotAngleX, 0.0f) << k.buttons.toInt() << " " << k.modifiers.toInt();
        EXPECT_EQ(RotAngleY, 0.0f);
        EXPECT_EQ(LastMouseX, 10);
        EXPECT_EQ(LastMouseY, 20);
    }
}

TEST_F(MouseRotationTest, DragAddsHalfADegreePerPixelAndNeverWraps)
{
    MouseRotationMove(Qt::LeftButton, Qt::NoModifier, 0, 0);
    // Odd steps keep their halves; the sums pass 360 without wrapping.
    for (int i = 1; i <= 300; ++i)
        MouseRotationMove(Qt::LeftButton, Qt::NoModifier, i * 3, -i);
    EXPECT_FLOAT_EQ(RotAngleY, 450.0f);
    EXPECT_FLOAT_EQ(RotAngleX, -150.0f);
    // A move without a button does not touch the reference, so the next drag jumps from the
    // end of this one.
    MouseRotationMove(Qt::NoButton, Qt::NoModifier, 0, 0);
    MouseRotationMove(Qt::LeftButton, Qt::NoModifier, 901, -300);
    EXPECT_FLOAT_EQ(RotAngleY, 450.5f);
    EXPECT_FLOAT_EQ(RotAngleX, -150.0f);
}

TEST(RotationTagTest, MenuTagsChooseModes)
{
    EXPECT_EQ(RotationModeForTag(10), 0);
    EXPECT_EQ(RotationModeForTag(20), 1);
    EXPECT_EQ(RotationModeForTag(30), 2);
    EXPECT_EQ(RotationModeForTag(40), 3);
    for (int unknown : {0, 1, 11, 50, -10})
        EXPECT_FALSE(RotationModeForTag(unknown).has_value()) << unknown;
}

} // namespace
