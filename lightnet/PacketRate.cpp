#include "PacketRate.h"

namespace lightnet {

namespace {

std::int64_t slotOf(std::int64_t ms, std::int64_t slotMs)
{
    // Rounds towards minus infinity, so clocks that start below zero count the same way.
    return ms >= 0 ? ms / slotMs : -((-ms + slotMs - 1) / slotMs);
}

int indexOf(std::int64_t slot, int slots)
{
    const int i = static_cast<int>(slot % slots);
    return i < 0 ? i + slots : i;
}

} // namespace

void PacketRate::add(std::int64_t nowMs)
{
    const std::int64_t slot = slotOf(nowMs, SlotMs);
    const int i = indexOf(slot, Slots);
    if (!m_any || m_slotOf[i] != slot) {
        m_slotOf[i] = slot;
        m_count[i] = 0;
    }
    m_any = true;
    ++m_count[i];
}

int PacketRate::perSecond(std::int64_t nowMs) const
{
    if (!m_any)
        return 0;
    const std::int64_t current = slotOf(nowMs, SlotMs);
    int total = 0;
    for (int i = 0; i < Slots; ++i)
        if (m_slotOf[i] > current - Slots && m_slotOf[i] <= current)
            total += m_count[i];
    return total;
}

} // namespace lightnet
