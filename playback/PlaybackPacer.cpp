/*
 * Turns a moment on a clock into the frame due then, by arithmetic on the time since the start.
 * The constructor checks the durations and sums them into start offsets for the frames. positionAt
 * splits the elapsed time into a first pass, shortened by the start frame, and the full passes
 * after it. setLoop only moves the number of the last pass, against which positionAt decides
 * whether playback is over.
 */
#include "PlaybackPacer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::int64_t Forever = std::numeric_limits<std::int64_t>::max();

} // namespace

PlaybackPacer::PlaybackPacer(const PlaybackClock& clock, std::vector<std::uint16_t> durationsMs,
                             int startIndex, bool loop)
    : m_clock(clock), m_durations(std::move(durationsMs)), m_startIndex(startIndex),
      m_lastPass(loop ? Forever : 0)
{
    if (m_durations.empty())
        throw std::invalid_argument("Playback needs at least one frame");
    if (startIndex < 0 || startIndex >= static_cast<int>(m_durations.size()))
        throw std::invalid_argument("Playback start frame out of range");
    m_startOf.reserve(m_durations.size());
    for (const std::uint16_t d : m_durations) {
        if (d == 0)
            throw std::invalid_argument("A frame lasts at least 1 ms");
        m_startOf.push_back(m_cycle);
        m_cycle += std::chrono::milliseconds(d);
    }
    m_start = m_clock.now();
}

int PlaybackPacer::frameAt(Duration offset) const
{
    // The first start beyond the offset is one past the covering frame, so a boundary belongs to
    // the later frame: with starts 0, 100 and 300 ms, offset 100 gives frame 1.
    const auto after = std::upper_bound(m_startOf.begin(), m_startOf.end(), offset);
    return static_cast<int>(after - m_startOf.begin()) - 1;
}

PlaybackPacer::Position PlaybackPacer::positionAt(TimePoint t) const
{
    const auto length = [this](int frame) {
        return Duration(std::chrono::milliseconds(m_durations[static_cast<std::size_t>(frame)]));
    };
    const int last = static_cast<int>(m_durations.size()) - 1;
    const Duration skipped = m_startOf[static_cast<std::size_t>(m_startIndex)];
    const Duration firstPass = m_cycle - skipped;
    const Duration elapsed = std::max(Duration::zero(), Duration(t - m_start));

    if (elapsed < firstPass) {
        const int frame = frameAt(skipped + elapsed);
        const TimePoint from = m_start + (m_startOf[static_cast<std::size_t>(frame)] - skipped);
        return {frame, frame - m_startIndex, from, from + length(frame), false};
    }
    const Duration sinceLoop = elapsed - firstPass;
    const std::int64_t passes = sinceLoop / m_cycle;
    // While looping, m_lastPass is out of reach, so the products with it below are not computed
    // and cannot overflow.
    if (passes >= m_lastPass) {
        const TimePoint end = m_start + firstPass + m_lastPass * m_cycle;
        // The same step the last frame had while showing, so the end does not count as another
        // frame.
        const std::int64_t step = (last - m_startIndex) + m_lastPass * (last + 1);
        return {last, step, end - length(last), end, true};
    }
    const int frame = frameAt(sinceLoop % m_cycle);
    const TimePoint from =
        m_start + firstPass + passes * m_cycle + m_startOf[static_cast<std::size_t>(frame)];
    // For 100, 200 and 50 ms from frame 1, 400 ms elapsed is 150 ms past the 250 ms first pass:
    // frame 1, step 2 + 0 + 1 = 3, shown from 350 ms.
    const std::int64_t step = (last - m_startIndex + 1) + passes * (last + 1) + frame;
    return {frame, step, from, from + length(frame), false};
}

PlaybackPacer::Duration PlaybackPacer::untilNextChange() const
{
    const TimePoint now = m_clock.now();
    return std::max(Duration::zero(), Duration(positionAt(now).nextChange - now));
}

std::int64_t PlaybackPacer::passAt(TimePoint t) const
{
    const Duration firstPass = m_cycle - m_startOf[static_cast<std::size_t>(m_startIndex)];
    const Duration elapsed = std::max(Duration::zero(), Duration(t - m_start));
    return elapsed < firstPass ? 0 : 1 + (elapsed - firstPass) / m_cycle;
}

void PlaybackPacer::setLoop(bool loop)
{
    const TimePoint now = m_clock.now();
    // Once finished, a later last pass would set playback going again.
    if (positionAt(now).finished)
        return;
    m_lastPass = loop ? Forever : passAt(now);
}
