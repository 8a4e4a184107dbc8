#pragma once

#include <cstdint>

// The numbers of the 3D scene, kept apart from the GL calls so they can be checked without a
// display. World units: one LED cube is 2 units wide, LEDs sit 5 units apart.

struct Vec3
{
    float x, y, z;
};

struct Color4
{
    float r, g, b, a;
};

// One glRotatef call: angle in degrees about the axis (x, y, z).
struct RotationCall
{
    float angle, x, y, z;
};

inline constexpr float LightPosition[4] = {0.0f, 50.0f, 100.0f, 1.0f};
inline constexpr float NearPlane = 1.0f;
inline constexpr float FarPlane = 512.0f;
inline constexpr double FieldOfViewY = 45.0;

inline constexpr Vec3 EyePosition{0.0f, 0.0f, 100.0f};
inline constexpr Vec3 LookAtCentre{0.0f, 0.0f, 0.0f};
inline constexpr Vec3 UpVector{0.0f, 1.0f, 0.0f};

inline constexpr float CubePitch = 5.0f;
inline constexpr float GridCentreOffset = 3.5f;

inline constexpr Color4 LitLedColor{0.5f, 0.5f, 1.0f, 0.8f};
inline constexpr Color4 DarkLedColor{0.3f, 0.3f, 0.3f, 0.4f};

// A free-running millisecond counter that wraps at 2^32. Tests swap in their own clock.
using TickSource = std::uint32_t (*)();
std::uint32_t MonotonicTickCount();
extern TickSource SceneTickSource;

// The auto-rotation angle: 20 degrees per second, deliberately not reduced modulo 360.
float AutoRotationAngle(std::uint32_t tickMs);

// The turns the view applies after the camera for a rotation mode; returns how many of
// `calls` were filled (0 for a mode the menu never sets).
int RotationCalls(std::uint8_t mode, std::uint32_t tickMs, float angleX, float angleY,
                  RotationCall calls[2]);

// The drawing loop runs a (depth), b (across), c (up), each 0..7, so that layer 7 is drawn
// first and layer 0, nearest the eye, last. These give the cube's translation and which
// byte of the cube buffer it shows.
Vec3 LoopTranslation(int a, int b, int c);
int LoopLedIndex(int a, int b, int c);
inline Color4 LedColor(std::uint8_t value)
{
    return value != 0 ? LitLedColor : DarkLedColor;
}

// Width and height clamped to at least 1, so the aspect ratio never divides by zero.
struct ViewportSize
{
    int width, height;
    double aspect() const { return static_cast<double>(width) / height; }
};
ViewportSize ClampedViewport(int width, int height);
