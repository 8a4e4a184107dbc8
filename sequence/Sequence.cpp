#include "Sequence.h"

#include <numeric>
#include <stdexcept>
#include <string>

namespace {

void checkDuration(std::uint16_t durationMs)
{
    if (durationMs == 0)
        throw std::invalid_argument("A frame lasts at least 1 ms");
}

} // namespace

Sequence::Sequence() : m_frames(1)
{
}

Sequence::Sequence(std::vector<Frame> frames) : m_frames(std::move(frames))
{
    if (m_frames.empty() || count() > MaxFrames)
        throw std::invalid_argument("A sequence holds 1 to " + std::to_string(MaxFrames) +
                                    " frames");
    for (const Frame& f : m_frames)
        checkDuration(f.durationMs);
}

void Sequence::check(int index) const
{
    if (index < 0 || index >= count())
        throw std::out_of_range("Frame index " + std::to_string(index) + " out of range");
}

const Frame& Sequence::frame(int index) const
{
    check(index);
    return m_frames[static_cast<std::size_t>(index)];
}

void Sequence::select(int index)
{
    check(index);
    m_selected = index;
}

void Sequence::setCube(int index, const CubeBuffer& cube)
{
    check(index);
    m_frames[static_cast<std::size_t>(index)].cube = cube;
}

void Sequence::setDuration(int index, std::uint16_t durationMs)
{
    check(index);
    checkDuration(durationMs);
    m_frames[static_cast<std::size_t>(index)].durationMs = durationMs;
}

void Sequence::insert(int index, const Frame& frame)
{
    if (index < 0 || index > count())
        throw std::out_of_range("Frame index " + std::to_string(index) + " out of range");
    if (!canInsert())
        throw std::length_error("A sequence holds at most " + std::to_string(MaxFrames) +
                                " frames");
    checkDuration(frame.durationMs);
    m_frames.insert(m_frames.begin() + index, frame);
    if (index <= m_selected)
        ++m_selected;
}

Frame Sequence::remove(int index)
{
    check(index);
    if (!canRemove())
        throw std::length_error("A sequence keeps at least one frame");
    Frame removed = m_frames[static_cast<std::size_t>(index)];
    m_frames.erase(m_frames.begin() + index);
    if (index < m_selected || m_selected == count())
        --m_selected;
    return removed;
}

void Sequence::move(int from, int to)
{
    check(from);
    check(to);
    const Frame moving = m_frames[static_cast<std::size_t>(from)];
    m_frames.erase(m_frames.begin() + from);
    m_frames.insert(m_frames.begin() + to, moving);
    if (m_selected == from)
        m_selected = to;
    else if (from < m_selected && m_selected <= to)
        --m_selected;
    else if (to <= m_selected && m_selected < from)
        ++m_selected;
}

std::int64_t Sequence::totalMs() const
{
    return std::accumulate(m_frames.begin(), m_frames.end(), std::int64_t{0},
                           [](std::int64_t sum, const Frame& f) { return sum + f.durationMs; });
}
