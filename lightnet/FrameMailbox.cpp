#include "FrameMailbox.h"

namespace lightnet {

void FrameMailbox::put(const LedFrame& frame)
{
    const std::lock_guard lock(m_mutex);
    if (m_frame)
        ++m_replaced;
    m_frame = frame;
}

std::optional<LedFrame> FrameMailbox::take()
{
    const std::lock_guard lock(m_mutex);
    std::optional<LedFrame> out;
    out.swap(m_frame);
    return out;
}

bool FrameMailbox::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_frame.has_value();
}

std::uint64_t FrameMailbox::replaced() const
{
    const std::lock_guard lock(m_mutex);
    return m_replaced;
}

void FrameMailbox::clear()
{
    const std::lock_guard lock(m_mutex);
    m_frame.reset();
}

} // namespace lightnet
