#pragma once

// Packets per second for a status line, from times the caller gives (milliseconds on any
// steady clock), so it is tested without waiting. Counts in ten 100 ms slots: the figure
// covers the last 900..1000 ms and costs the same at any rate.

#include <array>
#include <cstdint>

namespace lightnet {

class PacketRate
{
public:
    void add(std::int64_t nowMs);
    int perSecond(std::int64_t nowMs) const;

private:
    static constexpr int Slots = 10;
    static constexpr std::int64_t SlotMs = 100;
    std::array<std::int64_t, Slots> m_slotOf{}; // which 100 ms slot each entry counts
    std::array<int, Slots> m_count{};
    bool m_any = false;
};

} // namespace lightnet
