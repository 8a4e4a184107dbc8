// Art-Net packets (ArtDmx and ArtPoll) as a node reads them off the network, each piece of
// the input one datagram.
#include "FuzzSupport.h"

#include "ArtNet.h"

#include <algorithm>

using namespace lightnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ArtDmx dmx;
    if (ParseArtDmx(data, size, dmx) == Refusal::None) {
        FUZZ_CHECK(dmx.length >= 1 && dmx.length <= Channels && dmx.portAddress < 0x8000);
        FUZZ_CHECK(std::all_of(dmx.data.begin() + static_cast<std::ptrdiff_t>(dmx.length),
                               dmx.data.end(), [](std::uint8_t b) { return b == 0; }));
    }
    ArtPoll poll;
    if (ParseArtPoll(data, size, poll) == Refusal::None)
        for (const std::uint16_t port : {0, 1, 0x7fff})
            ArtPollWantsReply(poll, port);

    // Port-address 0, as in the seeds, so their frames reach the Frame branch.
    ArtNetIntake intake(0);
    fuzz::Pieces datagrams(data, size, 600);
    while (!datagrams.done()) {
        const auto packet = datagrams.next();
        switch (intake.take(packet.data(), packet.size())) {
        case ArtNetIntake::Result::Frame:
            FUZZ_CHECK(intake.dmx().portAddress == intake.portAddress());
            break;
        case ArtNetIntake::Result::Poll:
            break;
        case ArtNetIntake::Result::Ignored:
            FUZZ_CHECK(intake.refusal() != Refusal::None && RefusalText(intake.refusal()));
            break;
        }
    }
    return 0;
}
