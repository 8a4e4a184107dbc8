#include "SendPacer.h"

bool SendPacer::due(const lightnet::LedFrame& frame, std::int64_t nowMs) const
{
    return !m_last || *m_last != frame || nowMs - m_lastMs >= KeepAliveMs;
}

void SendPacer::sent(const lightnet::LedFrame& frame, std::int64_t nowMs)
{
    m_last = frame;
    m_lastMs = nowMs;
}
