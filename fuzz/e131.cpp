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

    // The clock moves on by what the last byte of each datagram says (up to 5.1 s), so
    // sources time out and hand over as the input decides.
    E131Intake intake;
    std::int64_t now = 0;
    fuzz::Pieces datagrams(data, size, 700);
    while (!datagrams.done()) {
        const auto packet = datagrams.next();
        now += packet.empty() ? 0 : packet.back() * 20;
        switch (intake.take(packet.data(), packet.size(), now)) {
        case E131Intake::Result::Frame: {
            FUZZ_CHECK(intake.refusal() == Refusal::None);
            FUZZ_CHECK(intake.packet().universe == intake.universe());
            const E131Intake::Source* control = intake.inControl(now);
            FUZZ_CHECK(control && control->cid == intake.packet().cid &&
                       control->priority == intake.packet().priority);
            break;
        }
        case E131Intake::Result::StreamEnded:
            FUZZ_CHECK(!intake.inControl(now) || intake.inControl(now)->cid != intake.packet().cid);
            break;
        case E131Intake::Result::Ignored:
            FUZZ_CHECK(intake.refusal() != Refusal::None && RefusalText(intake.refusal()));
            break;
        }
        FUZZ_CHECK(intake.sourceCount() <= E131Intake::MaxSources);
    }
    return 0;
}
