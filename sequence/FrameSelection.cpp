#include "FrameSelection.h"

#include <algorithm>

void FrameSelection::reset(int count, int current)
{
    m_flags.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
    m_size = 0;
    m_current = m_anchor = current;
    set(current, true);
}

void FrameSelection::follow(int count, int current, bool stripChanged)
{
    if (stripChanged || count != this->count() || !contains(current)) {
        reset(count, current);
        return;
    }
    m_current = current;
}

bool FrameSelection::contains(int frame) const
{
    return frame >= 0 && frame < count() && m_flags[static_cast<std::size_t>(frame)] != 0;
}

void FrameSelection::set(int frame, bool on)
{
    if (frame < 0 || frame >= count())
        return;
    char& flag = m_flags[static_cast<std::size_t>(frame)];
    if ((flag != 0) == on)
        return;
    flag = on ? 1 : 0;
    m_size += on ? 1 : -1;
}

std::vector<int> FrameSelection::indexes() const
{
    std::vector<int> result;
    result.reserve(static_cast<std::size_t>(m_size));
    for (int i = 0; i < count(); ++i)
        if (m_flags[static_cast<std::size_t>(i)] != 0)
            result.push_back(i);
    return result;
}

int FrameSelection::click(int frame)
{
    if (frame >= 0 && frame < count())
        reset(count(), frame);
    return m_current;
}

int FrameSelection::extendTo(int frame)
{
    if (frame < 0 || frame >= count())
        return m_current;
    const int anchor = std::clamp(m_anchor, 0, count() - 1);
    std::fill(m_flags.begin(), m_flags.end(), 0);
    const int first = std::min(anchor, frame);
    const int last = std::max(anchor, frame);
    std::fill(m_flags.begin() + first, m_flags.begin() + last + 1, 1);
    m_size = last - first + 1;
    m_current = frame;
    return m_current;
}

int FrameSelection::toggle(int frame)
{
    if (frame < 0 || frame >= count())
        return m_current;
    m_anchor = frame;
    if (!contains(frame)) {
        set(frame, true);
        m_current = frame;
        return m_current;
    }
    if (m_size == 1)
        return m_current;
    set(frame, false);
    if (frame == m_current) {
        // The nearest selected frame, looking both ways at once.
        for (int d = 1;; ++d) {
            if (contains(frame - d)) {
                m_current = frame - d;
                break;
            }
            if (contains(frame + d)) {
                m_current = frame + d;
                break;
            }
        }
    }
    return m_current;
}

void FrameSelection::selectAll()
{
    std::fill(m_flags.begin(), m_flags.end(), 1);
    m_size = count();
}

void FrameSelection::selectRange(int first, int last, int current)
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    reset(count(), current);
    if (first > last)
        return;
    std::fill(m_flags.begin() + first, m_flags.begin() + last + 1, 1);
    m_size = last - first + 1 + (contains(current) && (current < first || current > last));
    m_anchor = first;
}

void FrameSelection::select(const std::vector<int>& frames, int current)
{
    reset(count(), current);
    for (int f : frames)
        set(f, true);
}
