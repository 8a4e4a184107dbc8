#pragma once

// What a controller reads from an ArtPollReply (Art-Net 4 field offsets).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void ExpectWellFormedArtPollReply(const std::vector<std::uint8_t>& r, unsigned portAddress,
                                         const std::array<std::uint8_t, 4>& ip)
{
    ASSERT_EQ(r.size(), 239u);
    EXPECT_EQ(std::memcmp(r.data(), "Art-Net\0", 8), 0);
    EXPECT_EQ(r[8], 0x00); // OpPollReply 0x2100, low byte first
    EXPECT_EQ(r[9], 0x21);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r[10 + i], ip[i]) << "IP byte " << i;
        EXPECT_EQ(r[207 + i], ip[i]) << "BindIp byte " << i;
    }
    EXPECT_EQ(r[14], 0x36); // port 0x1936, low byte first
    EXPECT_EQ(r[15], 0x19);
    EXPECT_EQ(r[18], (portAddress >> 8) & 0x7f) << "NetSwitch";
    EXPECT_EQ(r[19], (portAddress >> 4) & 0x0f) << "SubSwitch";
    EXPECT_EQ(r[190], portAddress & 0x0f) << "SwOut[0]";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[26])), "Vellmoor") << "ShortName";
    EXPECT_EQ(r[26 + 17], 0) << "ShortName ends in NUL";
    EXPECT_EQ(r[44 + 63], 0) << "LongName ends in NUL";
    EXPECT_EQ(r[108 + 63], 0) << "NodeReport ends in NUL";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[108])).substr(0, 7), "#0001 [");
    EXPECT_EQ(r[172], 0); // NumPorts, high byte first
    EXPECT_EQ(r[173], 1);
    EXPECT_EQ(r[174] & 0x80, 0x80) << "port 1 outputs from Art-Net";
    EXPECT_EQ(r[200], 0x00) << "Style StNode";
    EXPECT_EQ(r[212] & 0x08, 0x08) << "Status2: 15-bit port-address";
}
