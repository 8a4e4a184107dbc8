#include "UniverseAssembler.h"

#include <algorithm>

namespace lightnet {

std::size_t UniversesFor(int lastChannel, int first, int highest)
{
    const int needed =
        (std::max(lastChannel, 1) + static_cast<int>(Channels) - 1) / static_cast<int>(Channels);
    const int room = std::max(highest - first + 1, 1);
    return static_cast<std::size_t>(
        std::clamp(needed, 1, std::min(room, static_cast<int>(UniverseAssembler::MaxUniverses))));
}

void UniverseAssembler::setUniverseCount(std::size_t universes)
{
    universes = std::clamp<std::size_t>(universes, 1, MaxUniverses);
    m_universes.assign(universes, Universe{});
    m_channels.assign(universes * Channels, 0);
    m_pendingCount = 0;
    m_incomplete = 0;
}

bool UniverseAssembler::take(std::size_t index, const std::uint8_t* levels, std::size_t count,
                             std::int64_t nowMs)
{
    if (index >= m_universes.size())
        return false;
    // The waiting frame's time is up: it goes out as it is, and this packet, which may already
    // belong to a later frame, starts the next one.
    const bool overdue = poll(nowMs);
    Universe& u = m_universes[index];
    count = std::min(count, Channels);
    std::copy_n(levels, count, u.levels.begin());
    std::fill(u.levels.begin() + static_cast<std::ptrdiff_t>(count), u.levels.end(), 0);
    u.lastMs = nowMs;
    ++u.arrivals;
    // A duplicate only brings newer levels; it neither completes nor restarts the frame.
    if (!u.pending) {
        u.pending = true;
        if (m_pendingCount++ == 0)
            m_firstPendingMs = nowMs;
    }
    if (overdue)
        return true;
    if (m_pendingCount == m_universes.size()) {
        complete(nowMs);
        return true;
    }
    return false;
}

bool UniverseAssembler::poll(std::int64_t nowMs)
{
    const auto due = msUntilDue(nowMs);
    if (!due || *due > 0)
        return false;
    ++m_incomplete;
    complete(nowMs);
    return true;
}

std::optional<std::int64_t> UniverseAssembler::msUntilDue(std::int64_t nowMs) const
{
    if (m_pendingCount == 0)
        return std::nullopt;
    return std::max<std::int64_t>(0, m_firstPendingMs + WaitMs - nowMs);
}

void UniverseAssembler::complete(std::int64_t nowMs)
{
    for (std::size_t i = 0; i < m_universes.size(); ++i) {
        Universe& u = m_universes[i];
        const bool live = u.lastMs && nowMs - *u.lastMs < StaleMs;
        const auto out = m_channels.begin() + static_cast<std::ptrdiff_t>(i * Channels);
        if (live)
            std::copy(u.levels.begin(), u.levels.end(), out);
        else
            std::fill_n(out, Channels, 0);
        u.pending = false;
    }
    m_pendingCount = 0;
}

std::vector<std::uint64_t> UniverseAssembler::arrivals() const
{
    std::vector<std::uint64_t> out;
    out.reserve(m_universes.size());
    for (const Universe& u : m_universes)
        out.push_back(u.arrivals);
    return out;
}

} // namespace lightnet
