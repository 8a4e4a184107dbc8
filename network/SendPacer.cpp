/*
 * Decides whether a frame goes out by comparing it with what sent() last recorded.
 */
#include "SendPacer.h"

#include <algorithm>

bool SendPacer::due(const lightnet::LedFrame& frame, std::int64_t nowMs) const
{
    return !m_last || *m_last != frame || nowMs - m_lastMs >= KeepAliveMs;
}

void SendPacer::sent(const lightnet::LedFrame& frame, std::int64_t nowMs)
{
    m_last = frame;
    m_lastMs = nowMs;
}

std::int64_t SendPacer::msUntilKeepAlive(std::int64_t nowMs) const
{
    if (!m_last)
        return 0;
    // 300 ms after a send this gives 600; once overdue, 0.
    return std::max<std::int64_t>(0, KeepAliveMs - (nowMs - m_lastMs));
}
