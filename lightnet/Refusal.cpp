#include "Refusal.h"

namespace lightnet {

const char* RefusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return "accepted";
    case Refusal::Truncated:
        return "truncated";
    case Refusal::Oversized:
        return "oversized";
    case Refusal::WrongIdentifier:
        return "wrong packet identifier";
    case Refusal::WrongVector:
        return "wrong vector or opcode";
    case Refusal::WrongVersion:
        return "wrong protocol version";
    case Refusal::BadLength:
        return "inconsistent lengths";
    case Refusal::BadField:
        return "unexpected field value";
    case Refusal::WrongStartCode:
        return "non-zero start code";
    case Refusal::WrongUniverse:
        return "other universe";
    case Refusal::Preview:
        return "preview data";
    case Refusal::OldSequence:
        return "old sequence number";
    case Refusal::NotData:
        return "no level data";
    case Refusal::LowerPriority:
        return "lower priority than the source in control";
    case Refusal::NotInControl:
        return "another source of the same priority is in control";
    case Refusal::OwnPacket:
        return "our own output";
    }
    return "unknown";
}

} // namespace lightnet
