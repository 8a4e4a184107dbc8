#include "Frames.h"

namespace lightnet {

LedFrame LedsFromLevels(const Levels& levels)
{
    LedFrame leds{};
    for (std::size_t i = 0; i < Channels; ++i)
        leds[i] = levels[i] >= LitThreshold ? 1 : 0;
    return leds;
}

Levels LevelsFromLeds(const LedFrame& leds)
{
    Levels levels{};
    for (std::size_t i = 0; i < Channels; ++i)
        levels[i] = leds[i] != 0 ? LitLevel : DarkLevel;
    return levels;
}

} // namespace lightnet
