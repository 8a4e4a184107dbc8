#include "CubeModel.h"

#include "ShownPattern.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

CubeBuffer EditCube{};
CubeBuffer ViewCube{};

namespace {

std::mt19937& randomSource()
{
    static std::mt19937 generator;
    return generator;
}

void checkCoordinate(int value, const char* what)
{
    if (value < 0 || value >= CubeEdge)
        throw std::out_of_range(std::string(what) + " index out of range");
}

} // namespace

int CubeIndex(int layer, int row, int column)
{
    checkCoordinate(layer, "Layer");
    checkCoordinate(row, "Row");
    checkCoordinate(column, "Column");
    return layer * LayerBytes + row * CubeEdge + column;
}

void ClearCube()
{
    EditCube.fill(0);
}

void FillCube()
{
    EditCube.fill(1);
}

void RandomizeCube()
{
    std::bernoulli_distribution coin(0.5);
    for (auto& led : EditCube)
        led = coin(randomSource()) ? 1 : 0;
}

void ClearCubeLayer(int layer)
{
    const int first = CubeIndex(layer, 0, 0);
    std::fill_n(EditCube.begin() + first, LayerBytes, std::uint8_t{0});
}

void ToggleLed(int layer, int row, int column)
{
    auto& led = EditCube[CubeIndex(layer, row, column)];
    led = led != 0 ? 0 : 1;
}

int CountLitInLayer(int layer)
{
    const auto first = EditCube.begin() + CubeIndex(layer, 0, 0);
    return static_cast<int>(std::count_if(first, first + LayerBytes, [](auto v) { return v != 0; }));
}

void PublishCube()
{
    ViewCube = EditCube;
    ViewCubeChanged();
}

void SeedRandomFromClock()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seq{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32)};
    randomSource().seed(seq);
}

void SeedRandom(std::uint32_t seed)
{
    randomSource().seed(seed);
}
