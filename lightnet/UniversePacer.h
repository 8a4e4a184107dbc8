#pragma once

// When each universe of the bridge out goes on the wire. A universe that changed goes out at
// once, unless it went out less than a rate period ago: then its newest data goes out when
// the period is over (what changed meanwhile is never sent, only the newest). After a change
// the unchanged data goes out three more times, a rate period apart, so one lost datagram
// does not leave the old picture up until the keep-alive, which then follows every
// KeepAliveMs (E1.31's suppression of unchanged data; Art-Net and DDP are paced alike).
// DDP's frame counts as one universe. Times are milliseconds on any steady clock, given by
// the caller, so the rules are tested without waiting.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lightnet {

class UniversePacer
{
public:
    // E1.31 asks sources not to exceed the DMX512 refresh rate.
    static constexpr int DefaultRate = 44;
    // For receivers that take more; beyond this a universe is a flood, not a show.
    static constexpr int HighestRate = 250;
    static constexpr int Repeats = 3;
    // Between the 800 and 1000 ms receivers expect, with room for a late timer.
    static constexpr std::int64_t KeepAliveMs = 900;

    // Packets per second per universe, clamped to 1..HighestRate.
    void setRate(int perSecond);
    int rate() const { return m_rate; }
    // The least time between two packets of one universe.
    std::int64_t periodMs() const { return (1000 + m_rate - 1) / m_rate; }

    // The next data of every universe goes out as new (another target, protocol or map).
    void reset(std::size_t universes);
    std::size_t universeCount() const { return m_universes.size(); }

    // The newest data of universe `index`; an index beyond the count is ignored.
    void offer(std::size_t index, std::span<const std::uint8_t> data);
    // The universes to send now, first universe first; they count as sent.
    std::vector<std::size_t> takeDue(std::int64_t nowMs);
    // Milliseconds until takeDue() has something (0: now); nothing before any offer.
    std::optional<std::int64_t> msUntilDue(std::int64_t nowMs) const;

private:
    struct Universe
    {
        std::vector<std::uint8_t> newest;
        std::vector<std::uint8_t> sent;
        bool offered = false;
        bool everSent = false;
        int repeats = 0;
        std::int64_t lastMs = 0;
    };
    std::optional<std::int64_t> dueAt(const Universe& u) const;

    int m_rate = DefaultRate;
    std::vector<Universe> m_universes;
};

} // namespace lightnet
