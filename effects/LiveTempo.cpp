/*
 * Decides where beats fall and when they move on to another effect. Taps set a tempo and a phase
 * that override the analysis's beats; feed keeps collecting the analysis's tempos meanwhile and
 * drops the taps once enough of them agree. BeatSwitch counts beat flags from its last reset and
 * picks out the downbeats to move at.
 */
#include "LiveTempo.h"

#include <algorithm>
#include <cmath>

namespace effects {

void LiveTempo::tap(double ms)
{
    // A time before the last tap also starts a new count, as the span would otherwise be
    // meaningless.
    if (!m_taps.empty() && (ms - m_taps.back() > TapPauseMs || ms < m_taps.back()))
        m_taps.clear();
    m_taps.push_back(ms);
    if (static_cast<int>(m_taps.size()) > MostTaps)
        m_taps.erase(m_taps.begin());
    if (m_taps.size() >= 2) {
        const double span = m_taps.back() - m_taps.front();
        // Taps at 0, 500, 1000 and 1500 ms are three periods in 1500 ms, so 120 bpm.
        if (span > 0)
            m_tapBpm = 60000.0 * static_cast<double>(m_taps.size() - 1) / span;
    }
    // A lone tap after a pause only moves the beat onto it, at the tempo already tapped.
    m_sinceTap.clear();
}

bool LiveTempo::feed(const AnalysisFrame& frame)
{
    if (frame.beat && frame.tempoBpm > 0) {
        m_analysisBpm = frame.tempoBpm;
        if (tapped()) {
            m_sinceTap.push_back(frame.tempoBpm);
            if (static_cast<int>(m_sinceTap.size()) > ConfidentBeats)
                m_sinceTap.erase(m_sinceTap.begin());
            const auto [low, high] = std::minmax_element(m_sinceTap.begin(), m_sinceTap.end());
            // With a lowest tempo of 120 the highest may be 124.8. Clearing the tapped tempo here
            // makes this same frame already answer with the analysis's own beat.
            if (static_cast<int>(m_sinceTap.size()) == ConfidentBeats &&
                *high - *low <= ConfidentSpread * *low) {
                m_tapBpm = 0;
                m_taps.clear();
                m_sinceTap.clear();
            }
        }
    }
    if (!tapped())
        return frame.beat;
    // Beats at the last tap plus whole periods: one falls in this block when the count of
    // periods passed grows across it.
    const double period = 60000.0 / m_tapBpm;
    // A tapped tempo implies at least one kept tap, as both are cleared together, so back() is
    // valid.
    const double anchor = m_taps.back();
    const double end = frame.timeMs - anchor;
    const double start = end - frame.blockMs;
    if (end < 0)
        return false;
    // A block that begins before the tap and reaches it holds the tap's own beat. Later, with a
    // period of 500, a block from 495 to 506 goes from 0 periods to 1 and holds a beat.
    return start < 0 || std::floor(end / period) > std::floor(start / period);
}

void BeatSwitch::setOn(bool on)
{
    m_on = on;
    m_beats = 0;
}

void BeatSwitch::setBars(int bars)
{
    m_bars = std::clamp(bars, 1, MostBars);
    m_beats = 0;
}

bool BeatSwitch::beat(bool isBeat)
{
    if (!m_on || !isBeat)
        return false;
    const long long every = static_cast<long long>(m_bars) * BeatsPerBar;
    // With 2 bars the count must be 8, 16 and so on, so the ninth beat is the first to move; the
    // very first beat, at count 0, never does.
    const bool move = m_beats > 0 && m_beats % every == 0;
    ++m_beats;
    return move;
}

int BeatSwitch::nextIndex(int current, int count)
{
    if (count <= 0)
        return -1;
    // A negative or too large `current` also leads to the first entry; an empty list gave -1
    // above.
    return current < 0 || current + 1 >= count ? 0 : current + 1;
}

} // namespace effects
