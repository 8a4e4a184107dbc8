// A channel map that needs universes past a protocol's last is refused, not cut off.
#include "UniverseRange.h"

#include <gtest/gtest.h>

using namespace lightnet;

TEST(UniverseRange, AMapPastTheLastUniverseIsRefusedWithItsUniverses)
{
    struct Case
    {
        Protocol protocol;
        int first;
        int channelsPerLed;
        int startChannel;
        const char* refusal; // nullptr: fits
    };
    const Case cases[] = {
        {Protocol::E131, 63999, 1, 1, nullptr},
        {Protocol::E131, 63998, 1, 1, nullptr},
        {Protocol::E131, 63998, 1, 513, nullptr}, // channels 513-1024: the second universe
        {Protocol::E131, 63999, 1, 2,
         "E1.31: the channel map needs universes 63999-64000, past the last universe, 63999."},
        {Protocol::E131, 63999, 3, 1,
         "E1.31: the channel map needs universes 63999-64001, past the last universe, 63999."},
        {Protocol::E131, 63998, 3, 1,
         "E1.31: the channel map needs universes 63998-64000, past the last universe, 63999."},
        {Protocol::E131, 63997, 3, 1, nullptr},
        {Protocol::E131, 1, 3, ChannelMap::MaxStartChannel, nullptr},
        {Protocol::ArtNet, 32767, 1, 1, nullptr},
        {Protocol::ArtNet, 32765, 3, 1, nullptr},
        {Protocol::ArtNet, 32766, 3, 1,
         "Art-Net: the channel map needs port-addresses 32766-32768, past the last "
         "port-address, 32767."},
        {Protocol::ArtNet, 32767, 1, 512, // channels 512-1023: a second port-address
         "Art-Net: the channel map needs port-addresses 32767-32768, past the last "
         "port-address, 32767."},
        {Protocol::ArtNet, 0, 3, ChannelMap::MaxStartChannel, nullptr},
        // DDP counts bytes: the largest map is far within its offsets.
        {Protocol::Ddp, 0, 3, ChannelMap::MaxStartChannel, nullptr},
    };
    for (const Case& c : cases) {
        ChannelMap::Map map;
        map.channelsPerLed = c.channelsPerLed;
        map.startChannel = c.startChannel;
        ASSERT_TRUE(map.valid());
        const QString refusal = MapPastLastUniverse(c.protocol, map, c.first);
        EXPECT_EQ(refusal.toStdString(), c.refusal ? c.refusal : "")
            << ProtocolName(c.protocol).toStdString() << " from " << c.first << ", "
            << c.channelsPerLed << " channel(s) per LED from channel " << c.startChannel;
    }
}
