#include "LiveRecording.h"

#include <algorithm>
#include <cmath>

namespace effects {

namespace {

constexpr long long MostDurationMs = 65535;

// Durations from rounded start times, so they add up to the time recorded without the
// rounding of each frame piling up.
int durationBetween(long long fromMs, long long toMs)
{
    return static_cast<int>(std::clamp(toMs - fromMs, 1LL, MostDurationMs));
}

} // namespace

LiveRecording::LiveRecording(int room) : m_room(std::max(0, room))
{
}

bool LiveRecording::add(const CubeBuffer& cube, double shownAtMs)
{
    if (full())
        return false;
    const long long at = std::llround(shownAtMs);
    if (!m_frames.empty())
        m_frames.back().durationMs = durationBetween(m_lastRoundedMs, at);
    m_frames.push_back({cube, 0});
    m_lastRoundedMs = at;
    return true;
}

std::vector<TimedCube> LiveRecording::finish(double endMs)
{
    if (!m_frames.empty())
        m_frames.back().durationMs = durationBetween(m_lastRoundedMs, std::llround(endMs));
    std::vector<TimedCube> done = std::move(m_frames);
    m_frames.clear();
    return done;
}

} // namespace effects
