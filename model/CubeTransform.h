#pragma once

#include "CubeModel.h"

#include <QString>

#include <array>
#include <cstdint>

// Whole-cube moves for the Transform menu, as functions of a cube and nothing else.
//
// Coordinates as the user sees the cube from the front: x is the column (0 left .. 7 right),
// y the height (0 bottom .. 7 top, grid row 7 - y) and z the depth (0 front layer .. 7 back
// layer). Every rotation turns a quarter clockwise as seen from the positive end of its axis:
//   - about the vertical axis, seen from above: the back goes to the right, the right to
//     the front;
//   - about the front-back axis, seen from the front: the top goes to the right, the right
//     to the bottom;
//   - about the left-right axis, seen from the right: the top goes to the front, the front
//     to the bottom.
// Shifts, rotations and mirrors keep each LED's byte as it is; a shift without wrap-around
// lights nothing in the layer it empties.
enum class CubeOperation
{
    ShiftLeft,
    ShiftRight,
    ShiftUp,
    ShiftDown,
    ShiftForward, // toward the front, z - 1
    ShiftBack,    // toward the back, z + 1
    RotateVertical,
    RotateFrontBack,
    RotateLeftRight,
    MirrorLeftRight,
    MirrorTopBottom,
    MirrorFrontBack,
    Invert, // lit becomes dark (0), dark becomes lit (1)
};

inline constexpr int CubeOperationCount = static_cast<int>(CubeOperation::Invert) + 1;

// The byte of LED (x, y, z): z*64 + (7-y)*8 + x. Throws std::out_of_range outside 0..7.
int LedIndex(int x, int y, int z);

// One operation, its table worked out once so that a long strip of frames pays for it once.
class CubeTransform
{
public:
    // `wrap` matters only to the shifts: what leaves one side comes back in at the other.
    explicit CubeTransform(CubeOperation operation, bool wrap = false);

    CubeOperation operation() const { return m_operation; }
    bool wraps() const { return m_wrap; }
    // The menu's words for it, e.g. "Rotate 90° about the vertical axis".
    QString name() const;

    CubeBuffer operator()(const CubeBuffer& cube) const;

private:
    CubeOperation m_operation;
    bool m_wrap;
    // For each LED, the LED whose byte it takes, or -1 when it comes out dark.
    std::array<std::int16_t, CubeBytes> m_source{};
};

CubeBuffer transformed(const CubeBuffer& cube, CubeOperation operation, bool wrap = false);
