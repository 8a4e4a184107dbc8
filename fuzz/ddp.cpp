// DDP packets as the receiver reads them off the network, each piece of the input one
// datagram, through the parser and the assembler that gathers them into frames.
#include "FuzzSupport.h"

#include "Ddp.h"

using namespace lightnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DdpPacket whole;
    if (ParseDdp(data, size, whole) == Refusal::None && !whole.payload.empty())
        FUZZ_CHECK(whole.payload.data() >= data &&
                   whole.payload.data() + whole.payload.size() <= data + size);

    DdpAssembler assembler;
    fuzz::Pieces datagrams(data, size, 600);
    while (!datagrams.done()) {
        const auto packet = datagrams.next();
        if (assembler.take(packet.data(), packet.size()) == DdpAssembler::Result::Ignored)
            FUZZ_CHECK(assembler.refusal() != Refusal::None && RefusalText(assembler.refusal()));
    }
    return 0;
}
