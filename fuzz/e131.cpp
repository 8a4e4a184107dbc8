// E1.31 packets as the receiver reads them off the network, each piece of the input one
// datagram, through the parser and a receiver that keeps state between packets.
#include "FuzzSupport.h"

#include "E131.h"

#include <algorithm>

using namespace lightnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    E131Packet whole;
    if (ParseE131(data, size, whole) == Refusal::None) {
        FUZZ_CHECK(whole.slotCount <= Channels && whole.sourceName.size() <= 64);
        FUZZ_CHECK(
            std::all_of(whole.slotLevels.begin() + static_cast<std::ptrdiff_t>(whole.slotCount),
                        whole.slotLevels.end(), [](std::uint8_t b) { return b == 0; }));
    }

    E131Intake intake;
    fuzz::Pieces datagrams(data, size, 700);
    while (!datagrams.done()) {
        const auto packet = datagrams.next();
        switch (intake.take(packet.data(), packet.size())) {
        case E131Intake::Result::Frame:
            FUZZ_CHECK(intake.refusal() == Refusal::None);
            FUZZ_CHECK(intake.packet().universe == intake.universe());
            break;
        case E131Intake::Result::StreamEnded:
            break;
        case E131Intake::Result::Ignored:
            FUZZ_CHECK(intake.refusal() != Refusal::None && RefusalText(intake.refusal()));
            break;
        }
    }
    return 0;
}
