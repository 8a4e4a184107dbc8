#include "CubeTransform.h"

#include <QCoreApplication>

#include <stdexcept>
#include <string>

namespace {

constexpr int Last = CubeEdge - 1;

struct Led
{
    int x;
    int y;
    int z;
};

// Where the byte of each LED of the result comes from, or false when it comes out dark.
bool sourceOf(CubeOperation operation, bool wrap, Led to, Led& from)
{
    // A shift by one moves each LED one step, so the result's LED takes the one a step back.
    auto step = [wrap](int value, int by, int& out) {
        out = value - by;
        if (out >= 0 && out <= Last)
            return true;
        if (!wrap)
            return false;
        out = (out + CubeEdge) % CubeEdge;
        return true;
    };
    from = to;
    switch (operation) {
    case CubeOperation::ShiftLeft:
        return step(to.x, -1, from.x);
    case CubeOperation::ShiftRight:
        return step(to.x, 1, from.x);
    case CubeOperation::ShiftUp:
        return step(to.y, 1, from.y);
    case CubeOperation::ShiftDown:
        return step(to.y, -1, from.y);
    case CubeOperation::ShiftForward:
        return step(to.z, -1, from.z);
    case CubeOperation::ShiftBack:
        return step(to.z, 1, from.z);
    // Each rotation below is the inverse of the forward map stated in the header: for the
    // vertical axis, (x, z) goes to (z, 7 - x), so the result's (x, z) comes from (7 - z, x).
    case CubeOperation::RotateVertical:
        from.x = Last - to.z;
        from.z = to.x;
        return true;
    case CubeOperation::RotateFrontBack: // (x, y) goes to (y, 7 - x)
        from.x = Last - to.y;
        from.y = to.x;
        return true;
    case CubeOperation::RotateLeftRight: // (y, z) goes to (z, 7 - y)
        from.y = Last - to.z;
        from.z = to.y;
        return true;
    case CubeOperation::MirrorLeftRight:
        from.x = Last - to.x;
        return true;
    case CubeOperation::MirrorTopBottom:
        from.y = Last - to.y;
        return true;
    case CubeOperation::MirrorFrontBack:
        from.z = Last - to.z;
        return true;
    case CubeOperation::Invert:
        return true;
    }
    throw std::invalid_argument("unknown cube operation");
}

} // namespace

int LedIndex(int x, int y, int z)
{
    for (int value : {x, y, z})
        if (value < 0 || value > Last)
            throw std::out_of_range("LED coordinate " + std::to_string(value) + " out of range");
    return z * LayerBytes + (Last - y) * CubeEdge + x;
}

CubeTransform::CubeTransform(CubeOperation operation, bool wrap)
    : m_operation(operation), m_wrap(wrap)
{
    for (int z = 0; z < CubeEdge; ++z)
        for (int y = 0; y < CubeEdge; ++y)
            for (int x = 0; x < CubeEdge; ++x) {
                Led from{};
                const bool lit = sourceOf(operation, wrap, {x, y, z}, from);
                m_source[static_cast<std::size_t>(LedIndex(x, y, z))] =
                    lit ? static_cast<std::int16_t>(LedIndex(from.x, from.y, from.z)) : -1;
            }
}

QString CubeTransform::name() const
{
    auto tr = [](const char* text) { return QCoreApplication::translate("CubeTransform", text); };
    switch (m_operation) {
    case CubeOperation::ShiftLeft:
        return tr("Shift left");
    case CubeOperation::ShiftRight:
        return tr("Shift right");
    case CubeOperation::ShiftUp:
        return tr("Shift up");
    case CubeOperation::ShiftDown:
        return tr("Shift down");
    case CubeOperation::ShiftForward:
        return tr("Shift forward");
    case CubeOperation::ShiftBack:
        return tr("Shift back");
    case CubeOperation::RotateVertical:
        return tr("Rotate 90° about the vertical axis");
    case CubeOperation::RotateFrontBack:
        return tr("Rotate 90° about the front-back axis");
    case CubeOperation::RotateLeftRight:
        return tr("Rotate 90° about the left-right axis");
    case CubeOperation::MirrorLeftRight:
        return tr("Mirror left-right");
    case CubeOperation::MirrorTopBottom:
        return tr("Mirror top-bottom");
    case CubeOperation::MirrorFrontBack:
        return tr("Mirror front-back");
    case CubeOperation::Invert:
        return tr("Invert");
    }
    return {};
}

CubeBuffer CubeTransform::operator()(const CubeBuffer& cube) const
{
    CubeBuffer out;
    if (m_operation == CubeOperation::Invert) {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = cube[i] == 0 ? 1 : 0;
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int from = m_source[i];
        out[i] = from < 0 ? 0 : cube[static_cast<std::size_t>(from)];
    }
    return out;
}

CubeBuffer transformed(const CubeBuffer& cube, CubeOperation operation, bool wrap)
{
    return CubeTransform(operation, wrap)(cube);
}
