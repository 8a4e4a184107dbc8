#include "UniversePacer.h"

#include <algorithm>

namespace lightnet {

void UniversePacer::setRate(int perSecond)
{
    m_rate = std::clamp(perSecond, 1, HighestRate);
}

void UniversePacer::reset(std::size_t universes)
{
    m_universes.assign(universes, Universe{});
}

void UniversePacer::offer(std::size_t index, std::span<const std::uint8_t> data)
{
    if (index >= m_universes.size())
        return;
    Universe& u = m_universes[index];
    u.newest.assign(data.begin(), data.end());
    u.offered = true;
}

std::optional<std::int64_t> UniversePacer::dueAt(const Universe& u) const
{
    if (!u.offered)
        return std::nullopt;
    if (!u.everSent)
        return std::int64_t{0};
    if (u.newest != u.sent || u.repeats > 0)
        return u.lastMs + periodMs();
    return u.lastMs + KeepAliveMs;
}

std::vector<std::size_t> UniversePacer::takeDue(std::int64_t nowMs)
{
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < m_universes.size(); ++i) {
        Universe& u = m_universes[i];
        const auto at = dueAt(u);
        if (!at || *at > nowMs)
            continue;
        const bool changed = !u.everSent || u.newest != u.sent;
        u.repeats = changed ? Repeats : std::max(u.repeats - 1, 0);
        u.sent = u.newest;
        u.everSent = true;
        u.lastMs = nowMs;
        due.push_back(i);
    }
    return due;
}

std::optional<std::int64_t> UniversePacer::msUntilDue(std::int64_t nowMs) const
{
    std::optional<std::int64_t> soonest;
    for (const Universe& u : m_universes)
        if (const auto at = dueAt(u))
            soonest = std::min(soonest.value_or(*at), *at);
    if (!soonest)
        return std::nullopt;
    return std::max<std::int64_t>(0, *soonest - nowMs);
}

} // namespace lightnet
