#include "InsertFramesCommand.h"

InsertFramesCommand* InsertFramesCommand::make(SequenceHost& host, int index,
                                               std::vector<Frame> frames, const QString& text)
{
    const Sequence& s = host.sequence();
    if (frames.empty() || index < 0 || index > s.count() ||
        frames.size() > static_cast<std::size_t>(Sequence::MaxFrames - s.count()))
        return nullptr;
    return new InsertFramesCommand(host, index, std::move(frames), text);
}

InsertFramesCommand::InsertFramesCommand(SequenceHost& host, int index, std::vector<Frame> frames,
                                         const QString& text)
    : QUndoCommand(text), m_host(host), m_index(index), m_frames(std::move(frames)),
      m_selectedBefore(host.sequence().selected())
{
}

void InsertFramesCommand::redo()
{
    std::vector<Frame> all = m_host.sequence().frames();
    all.insert(all.begin() + m_index, m_frames.begin(), m_frames.end());
    Sequence next(std::move(all));
    next.select(m_index);
    m_host.sequence() = std::move(next);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

void InsertFramesCommand::undo()
{
    std::vector<Frame> all = m_host.sequence().frames();
    const auto first = all.begin() + m_index;
    all.erase(first, first + static_cast<std::ptrdiff_t>(m_frames.size()));
    Sequence next(std::move(all));
    next.select(m_selectedBefore);
    m_host.sequence() = std::move(next);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}
