#include "Scene.h"

#include <chrono>

std::uint32_t MonotonicTickCount()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

TickSource SceneTickSource = MonotonicTickCount;

float AutoRotationAngle(std::uint32_t tickMs)
{
    return static_cast<float>(tickMs / 50.0);
}

int RotationCalls(std::uint8_t mode, std::uint32_t tickMs, float angleX, float angleY,
                  RotationCall calls[2])
{
    switch (mode) {
    case 0:
        calls[0] = {AutoRotationAngle(tickMs), 1.0f, 1.0f, 1.0f};
        return 1;
    case 1:
        calls[0] = {15.0f, 1.0f, 0.0f, 0.0f};
        calls[1] = {AutoRotationAngle(tickMs), 0.0f, 1.0f, 0.0f};
        return 2;
    case 2:
        calls[0] = {-45.0f, 1.0f, 1.0f, 1.0f};
        return 1;
    case 3:
        calls[0] = {angleX, 1.0f, 0.0f, 0.0f};
        calls[1] = {angleY, 0.0f, 1.0f, 0.0f};
        return 2;
    default:
        return 0;
    }
}

Vec3 LoopTranslation(int a, int b, int c)
{
    return {(static_cast<float>(b) - GridCentreOffset) * CubePitch,
            (static_cast<float>(c) - GridCentreOffset) * CubePitch,
            (static_cast<float>(a) - GridCentreOffset) * CubePitch};
}

int LoopLedIndex(int a, int b, int c)
{
    return (7 - a) * 64 + (7 - c) * 8 + b;
}

ViewportSize ClampedViewport(int width, int height)
{
    return {width == 0 ? 1 : width, height == 0 ? 1 : height};
}
