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
    m_earlier.clear();
    m_pendingCount = 0;
    m_frame.reset();
    m_lastFrame = 0;
    m_nextRank = 0;
    m_incomplete = 0;
    m_dropped = 0;
}

int UniverseAssembler::take(std::size_t index, const std::uint8_t* levels, std::size_t count,
                            std::int64_t nowMs, std::optional<int> sequence)
{
    if (index >= m_universes.size())
        return 0;
    // A packet read after the waiting frame's time is up may still belong to it: a busy
    // program reads late, and a frame read in two turns is whole. So the time only tells once
    // the packet is placed; the timer shows a frame that nothing completes.
    const auto due = msUntilDue(nowMs);
    const bool late = due && *due == 0;
    int shown = 0;
    Universe& u = m_universes[index];

    // Which of the sender's frames this packet belongs to, counted by its sequence numbers:
    // a universe that lost packets skips as many frames as it lost.
    std::optional<std::int64_t> frame;
    if (sequence) {
        const int modulus = std::max(m_modulus, 2);
        const int number = ((*sequence % modulus) + modulus) % modulus;
        if (u.lastSequence) {
            const int step = ((number - *u.lastSequence) % modulus + modulus) % modulus;
            u.countsAlone = std::clamp(u.countsAlone + (step == 1 ? 1 : -1), 0, 8);
            if (u.countsAlone >= 2)
                frame = u.frame + std::max(step, 1);
        } else {
            frame = m_frame.value_or(m_lastFrame + 1);
        }
        u.lastSequence = number;
    }

    if (m_pendingCount > 0 && belongsToNextFrame(u, frame, frame.has_value(), nowMs)) {
        bool mixed = false;
        for (const Universe& other : m_universes)
            mixed = mixed || (!other.pending && other.steady(nowMs));
        if (mixed) {
            ++m_dropped;
            close(nowMs);
        } else {
            if (late)
                ++m_incomplete;
            output(nowMs);
            ++shown;
        }
    }

    count = std::min(count, Channels);
    std::copy_n(levels, count, u.levels.begin());
    std::fill(u.levels.begin() + static_cast<std::ptrdiff_t>(count), u.levels.end(), 0);
    u.lastMs = nowMs;
    ++u.arrivals;
    if (!u.pending) {
        u.pending = true;
        u.arrivalRank = m_nextRank++;
        if (m_pendingCount++ == 0)
            m_firstPendingMs = nowMs;
    }
    if (sequence) {
        // Numbers that lag (a universe sent only now and then, a sender that started its
        // count elsewhere) are brought to the frame's; only universes that come every frame
        // set it.
        const std::int64_t floor = m_frame.value_or(m_lastFrame + 1);
        u.frame = std::max(frame.value_or(floor), floor);
        if (!m_frame && u.expected())
            m_frame = u.frame;
    }

    if (ready()) {
        if (shown > 0)
            m_earlier = m_channels;
        output(nowMs);
        ++shown;
    }
    return shown;
}

bool UniverseAssembler::belongsToNextFrame(const Universe& u, std::optional<std::int64_t> frame,
                                           bool numbered, std::int64_t nowMs) const
{
    if (u.pending)
        return true;
    if (!u.expected())
        return false;
    if (numbered)
        return frame && m_frame && *frame > *m_frame;
    // Without numbers, the order in which a sender sends its universes tells: one that came
    // before another in the last frame, arriving after it, starts the next frame. Only at a
    // pace faster than a frame's wait: a sender that varies its order at an easy pace has its
    // universes come a frame period apart, and is not cut up.
    // Read late, in batches, the time says nothing; then a sender that kept its order over
    // the last frames is taken at its word.
    if (u.rank < 0)
        return false;
    const bool quick = u.quick(nowMs);
    const bool inOrder = u.inOrder();
    for (const Universe& other : m_universes)
        if (other.pending && other.rank > u.rank &&
            ((quick && other.quick(nowMs)) || (inOrder && other.inOrder())))
            return true;
    return false;
}

bool UniverseAssembler::ready() const
{
    if (m_pendingCount == 0)
        return false;
    for (const Universe& u : m_universes)
        if (!u.pending && u.expected())
            return false;
    return true;
}

bool UniverseAssembler::poll(std::int64_t nowMs)
{
    const auto due = msUntilDue(nowMs);
    if (!due || *due > 0)
        return false;
    ++m_incomplete;
    output(nowMs);
    return true;
}

std::optional<std::int64_t> UniverseAssembler::msUntilDue(std::int64_t nowMs) const
{
    if (m_pendingCount == 0)
        return std::nullopt;
    // Universes that came only now and then, just after a frame went out, wait for the next
    // frame of the others rather than make a second picture of the last.
    bool frameBegun = false;
    for (const Universe& u : m_universes)
        frameBegun = frameBegun || (u.pending && u.expected());
    const std::int64_t wait = frameBegun ? WaitMs : LetGoMs;
    return std::max<std::int64_t>(0, m_firstPendingMs + wait - nowMs);
}

void UniverseAssembler::output(std::int64_t nowMs)
{
    for (std::size_t i = 0; i < m_universes.size(); ++i) {
        const Universe& u = m_universes[i];
        const bool live = u.lastMs && nowMs - *u.lastMs < StaleMs;
        const auto out = m_channels.begin() + static_cast<std::ptrdiff_t>(i * Channels);
        if (live)
            std::copy(u.levels.begin(), u.levels.end(), out);
        else
            std::fill_n(out, Channels, 0);
    }
    close(nowMs);
}

void UniverseAssembler::close(std::int64_t nowMs)
{
    // Counts saturate: a universe's standing only needs to reach the thresholds.
    constexpr int Cap = 1000;
    for (Universe& u : m_universes) {
        if (u.pending) {
            u.run = std::min(u.run + 1, Cap);
            u.missed = 0;
            u.sameRank = u.arrivalRank == u.rank ? std::min(u.sameRank + 1, Cap) : 0;
            u.rank = u.arrivalRank;
        } else {
            u.missed = std::min(u.missed + 1, Cap);
            // Losses keep a universe's standing; only silence ends it, counted in frames as
            // well as in time, as a program that was busy reads a long gap between frames.
            if (!u.lastMs || (nowMs - *u.lastMs >= LetGoMs && u.missed >= LetGoFrames))
                u.run = 0;
        }
        u.pending = false;
    }
    m_pendingCount = 0;
    m_lastFrame = m_frame.value_or(m_lastFrame + 1);
    m_frame.reset();
    m_nextRank = 0;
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
