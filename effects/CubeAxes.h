#pragma once

#include "CubeModel.h"

#include <QString>
#include <QStringList>

#include <cstddef>

// The effects' axes: x is the column (0 left .. 7 right), y the height (0 bottom .. 7 top, so
// grid row 7 - y), z the depth (0 front layer .. 7 back layer). LED (x, y, z) is project-file
// index z*64 + (7-y)*8 + x.
namespace effects {

inline constexpr int Edge = CubeEdge;

constexpr bool inside(int x, int y, int z)
{
    return x >= 0 && x < Edge && y >= 0 && y < Edge && z >= 0 && z < Edge;
}

constexpr std::size_t ledIndex(int x, int y, int z)
{
    return static_cast<std::size_t>(z * LayerBytes + (Edge - 1 - y) * Edge + x);
}

inline void light(CubeBuffer& cube, int x, int y, int z)
{
    if (inside(x, y, z))
        cube[ledIndex(x, y, z)] = 1;
}

inline bool lit(const CubeBuffer& cube, int x, int y, int z)
{
    return inside(x, y, z) && cube[ledIndex(x, y, z)] != 0;
}

// Coordinates along one of the three axes: the effects that take an axis work in (a, b, c)
// with c along the chosen axis and map back here.
enum class Axis
{
    X,
    Y,
    Z
};

// "x", "y" or "z", as the effects' axis choices spell them.
inline Axis axisNamed(const QString& word)
{
    return word == QLatin1String("x") ? Axis::X : word == QLatin1String("y") ? Axis::Y : Axis::Z;
}

inline QStringList axisWords()
{
    return {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
}

struct Point
{
    int x, y, z;
};

// The LED at `along` on `axis` and (a, b) across it.
constexpr Point onAxis(Axis axis, int along, int a, int b)
{
    switch (axis) {
    case Axis::X:
        return {along, a, b};
    case Axis::Y:
        return {a, along, b};
    case Axis::Z:
        return {a, b, along};
    }
    return {0, 0, 0};
}

inline void light(CubeBuffer& cube, Point p)
{
    light(cube, p.x, p.y, p.z);
}

} // namespace effects
