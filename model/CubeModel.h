#pragma once

#include <array>
#include <cstdint>

// One byte per LED: 0 is off, any other value is lit. Index = layer*64 + row*8 + column.
inline constexpr int CubeEdge = 8;
inline constexpr int LayerBytes = CubeEdge * CubeEdge;
inline constexpr int CubeBytes = LayerBytes * CubeEdge;
using CubeBuffer = std::array<std::uint8_t, CubeBytes>;

// The pattern the user edits, saves and sends, and the pattern the 3D view draws.
extern CubeBuffer EditCube;
extern CubeBuffer ViewCube;

// Throws std::out_of_range for a coordinate outside 0..7, so a bad index becomes an error
// in the error box rather than a write into the wrong LED.
int CubeIndex(int layer, int row, int column);

void ClearCube();
void FillCube();
void RandomizeCube();
void ClearCubeLayer(int layer);
void ToggleLed(int layer, int row, int column);
int CountLitInLayer(int layer);
void PublishCube();

// The program's one random source. FormCreate seeds it from the clock; tests seed it fixed.
void SeedRandomFromClock();
void SeedRandom(std::uint32_t seed);
