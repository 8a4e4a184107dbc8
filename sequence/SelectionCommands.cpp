#include "SelectionCommands.h"

#include "FormatReasons.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SelectionCommands", text);
}

template <typename T> std::size_t indexBytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

QString frames(qint64 count)
{
    return counted(count, tr("frame"), tr("frames"));
}

void selectAndReport(SequenceHost& host, int frame)
{
    host.sequence().select(frame);
    host.sequenceChanged({SequenceChange::Kind::Strip, frame});
}

// The strip rebuilt in one pass: removing or inserting frames one by one would move the
// frames behind them once per frame.
void replaceFrames(SequenceHost& host, std::vector<Frame> frames, int select, int firstChanged)
{
    host.sequence() = Sequence(std::move(frames));
    host.sequence().select(select);
    host.sequenceChanged({SequenceChange::Kind::Strip, firstChanged});
}

} // namespace

std::vector<int> normalizedSelection(std::vector<int> indexes, int count)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (!indexes.empty() && (indexes.front() < 0 || indexes.back() >= count))
        return {};
    return indexes;
}

DeleteFramesCommand* DeleteFramesCommand::make(SequenceHost& host, std::vector<int> indexes)
{
    const int count = host.sequence().count();
    indexes = normalizedSelection(std::move(indexes), count);
    if (indexes.empty() || static_cast<int>(indexes.size()) >= count)
        return nullptr;
    return new DeleteFramesCommand(host, std::move(indexes));
}

DeleteFramesCommand::DeleteFramesCommand(SequenceHost& host, std::vector<int> indexes)
    : SequenceCommand(tr("Delete %1").arg(frames(static_cast<qint64>(indexes.size())))),
      m_host(host), m_indexes(std::move(indexes)), m_selectedBefore(host.sequence().selected())
{
}

void DeleteFramesCommand::perform()
{
    const std::vector<Frame>& all = m_host.sequence().frames();
    std::vector<Frame> kept;
    kept.reserve(all.size() - m_indexes.size());
    m_removed.clear();
    m_removed.reserve(m_indexes.size());
    auto next = m_indexes.begin();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (next != m_indexes.end() && *next == i) {
            m_removed.push_back(all[static_cast<std::size_t>(i)]);
            ++next;
        } else {
            kept.push_back(all[static_cast<std::size_t>(i)]);
        }
    }
    // The frame that moved into the first gap, or the new last one.
    const int select = std::min(m_indexes.front(), static_cast<int>(kept.size()) - 1);
    replaceFrames(m_host, std::move(kept), select, m_indexes.front());
}

void DeleteFramesCommand::revert()
{
    const std::vector<Frame>& kept = m_host.sequence().frames();
    std::vector<Frame> all;
    all.reserve(kept.size() + m_removed.size());
    auto from = kept.begin();
    std::size_t removed = 0;
    while (all.size() < kept.size() + m_removed.size()) {
        if (removed < m_indexes.size() && m_indexes[removed] == static_cast<int>(all.size()))
            all.push_back(std::move(m_removed[removed++]));
        else
            all.push_back(*from++);
    }
    m_removed.clear();
    replaceFrames(m_host, std::move(all), m_selectedBefore, m_indexes.front());
}

std::size_t DeleteFramesCommand::bytes() const
{
    // The pictures of the removed frames belong to whatever made them.
    return sizeof(*this) + indexBytes(m_indexes) + indexBytes(m_removed);
}

InsertFramesCommand* InsertFramesCommand::make(SequenceHost& host, int index,
                                               std::vector<Frame> frames, const QString& verb)
{
    const QString text =
        QStringLiteral("%1 %2").arg(verb, ::frames(static_cast<qint64>(frames.size())));
    return makeNamed(host, index, std::move(frames), text);
}

InsertFramesCommand* InsertFramesCommand::makeNamed(SequenceHost& host, int index,
                                                    std::vector<Frame> frames, const QString& text)
{
    const int count = host.sequence().count();
    if (frames.empty() || index < 0 || index > count ||
        frames.size() > static_cast<std::size_t>(Sequence::MaxFrames - count))
        return nullptr;
    return new InsertFramesCommand(host, index, std::move(frames), text);
}

InsertFramesCommand::InsertFramesCommand(SequenceHost& host, int index, std::vector<Frame> frames,
                                         const QString& text)
    : SequenceCommand(text), m_host(host), m_index(index), m_frames(std::move(frames)),
      m_selectedBefore(host.sequence().selected())
{
}

void InsertFramesCommand::perform()
{
    const std::vector<Frame>& old = m_host.sequence().frames();
    const auto at = old.begin() + m_index;
    std::vector<Frame> all;
    all.reserve(old.size() + m_frames.size());
    all.insert(all.end(), old.begin(), at);
    all.insert(all.end(), m_frames.begin(), m_frames.end());
    all.insert(all.end(), at, old.end());
    replaceFrames(m_host, std::move(all), m_index, m_index);
}

void InsertFramesCommand::revert()
{
    const std::vector<Frame>& all = m_host.sequence().frames();
    const auto first = all.begin() + m_index;
    const auto last = first + static_cast<std::ptrdiff_t>(m_frames.size());
    std::vector<Frame> kept;
    kept.reserve(all.size() - m_frames.size());
    kept.insert(kept.end(), all.begin(), first);
    kept.insert(kept.end(), last, all.end());
    replaceFrames(m_host, std::move(kept), m_selectedBefore, m_index);
}

std::size_t InsertFramesCommand::bytes() const
{
    // Pasted pictures are new ones, made by this step.
    return sizeof(*this) + indexBytes(m_frames) + m_frames.size() * SharedCube::BlockBytes;
}

ReverseFramesCommand* ReverseFramesCommand::make(SequenceHost& host, std::vector<int> indexes)
{
    indexes = normalizedSelection(std::move(indexes), host.sequence().count());
    if (indexes.size() < 2)
        return nullptr;
    return new ReverseFramesCommand(host, std::move(indexes));
}

ReverseFramesCommand::ReverseFramesCommand(SequenceHost& host, std::vector<int> indexes)
    : SequenceCommand(tr("Reverse %1").arg(frames(static_cast<qint64>(indexes.size())))),
      m_host(host), m_indexes(std::move(indexes))
{
}

// Its own inverse: the first and the last selected frame trade places, then the second and
// the last but one, and so on.
void ReverseFramesCommand::reverse()
{
    Sequence& s = m_host.sequence();
    for (std::size_t a = 0, b = m_indexes.size() - 1; a < b; ++a, --b) {
        const Frame first = s.frame(m_indexes[a]);
        const Frame second = s.frame(m_indexes[b]);
        s.setCube(m_indexes[a], second.cube);
        s.setDuration(m_indexes[a], second.durationMs);
        s.setCube(m_indexes[b], first.cube);
        s.setDuration(m_indexes[b], first.durationMs);
    }
    selectAndReport(m_host, m_indexes.front());
}

void ReverseFramesCommand::perform()
{
    reverse();
}

void ReverseFramesCommand::revert()
{
    reverse();
}

std::size_t ReverseFramesCommand::bytes() const
{
    return sizeof(*this) + indexBytes(m_indexes);
}

TransformFramesCommand* TransformFramesCommand::make(SequenceHost& host, std::vector<int> indexes,
                                                     const CubeTransform& transform)
{
    indexes = normalizedSelection(std::move(indexes), host.sequence().count());
    if (indexes.empty())
        return nullptr;
    return new TransformFramesCommand(host, std::move(indexes), transform);
}

TransformFramesCommand::TransformFramesCommand(SequenceHost& host, std::vector<int> indexes,
                                               const CubeTransform& transform)
    : SequenceCommand(
          tr("%1 %2").arg(transform.name(), frames(static_cast<qint64>(indexes.size())))),
      m_host(host), m_indexes(std::move(indexes)), m_transform(transform)
{
}

void TransformFramesCommand::perform()
{
    Sequence& s = m_host.sequence();
    if (!m_after.empty()) {
        // Redone: the pictures made the first time, shared rather than made again.
        for (std::size_t k = 0; k < m_indexes.size(); ++k)
            s.setCube(m_indexes[k], m_after[k]);
    } else {
        // Invert loses the LED values, so undo puts back what was there, not a transform back.
        m_before.reserve(m_indexes.size());
        m_after.reserve(m_indexes.size());
        for (int i : m_indexes) {
            const SharedCube& cube = s.frame(i).cube;
            m_before.push_back(cube);
            m_after.emplace_back(m_transform(cube.bytes()));
            s.setCube(i, m_after.back());
        }
    }
    selectAndReport(m_host, m_indexes.front());
}

void TransformFramesCommand::revert()
{
    Sequence& s = m_host.sequence();
    for (std::size_t k = 0; k < m_indexes.size(); ++k)
        s.setCube(m_indexes[k], m_before[k]);
    selectAndReport(m_host, m_indexes.front());
}

std::size_t TransformFramesCommand::bytes() const
{
    // The pictures before belong to whatever made them; those after are this step's.
    return sizeof(*this) + indexBytes(m_indexes) + indexBytes(m_before) + indexBytes(m_after) +
           m_indexes.size() * SharedCube::BlockBytes;
}

SetDurationsCommand* SetDurationsCommand::make(SequenceHost& host, std::vector<int> indexes,
                                               std::uint16_t durationMs)
{
    indexes = normalizedSelection(std::move(indexes), host.sequence().count());
    if (indexes.empty() || durationMs == 0)
        return nullptr;
    return new SetDurationsCommand(host, std::move(indexes), durationMs);
}

SetDurationsCommand::SetDurationsCommand(SequenceHost& host, std::vector<int> indexes,
                                         std::uint16_t durationMs)
    : SequenceCommand(
          tr("Set %1 to %2 ms").arg(frames(static_cast<qint64>(indexes.size()))).arg(durationMs)),
      m_host(host), m_indexes(std::move(indexes)), m_after(durationMs)
{
    m_before.reserve(m_indexes.size());
    for (int i : m_indexes)
        m_before.push_back(host.sequence().frame(i).durationMs);
}

void SetDurationsCommand::perform()
{
    Sequence& s = m_host.sequence();
    for (int i : m_indexes)
        s.setDuration(i, m_after);
    selectAndReport(m_host, m_indexes.front());
}

void SetDurationsCommand::revert()
{
    Sequence& s = m_host.sequence();
    for (std::size_t k = 0; k < m_indexes.size(); ++k)
        s.setDuration(m_indexes[k], m_before[k]);
    selectAndReport(m_host, m_indexes.front());
}

std::size_t SetDurationsCommand::bytes() const
{
    return sizeof(*this) + indexBytes(m_indexes) + indexBytes(m_before);
}

ReorderFramesCommand* ReorderFramesCommand::step(SequenceHost& host, std::vector<int> indexes,
                                                 int step)
{
    const int count = host.sequence().count();
    indexes = normalizedSelection(std::move(indexes), count);
    if (indexes.empty() || (step != -1 && step != 1) ||
        (step < 0 ? indexes.front() == 0 : indexes.back() == count - 1))
        return nullptr;
    const int first = step < 0 ? indexes.front() - 1 : indexes.front();
    const int last = step < 0 ? indexes.back() : indexes.back() + 1;
    std::vector<int> order(static_cast<std::size_t>(last - first + 1));
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<int>(k);
    // Neighbour swaps taken from the leading end: a run of selected frames passes its
    // neighbour along to its far side.
    const auto swapWithNeighbour = [&](int frame) {
        std::swap(order[static_cast<std::size_t>(frame - first)],
                  order[static_cast<std::size_t>(frame - first + step)]);
    };
    if (step < 0)
        std::for_each(indexes.begin(), indexes.end(), swapWithNeighbour);
    else
        std::for_each(indexes.rbegin(), indexes.rend(), swapWithNeighbour);
    std::vector<int> movedTo = indexes;
    for (int& i : movedTo)
        i += step;
    return new ReorderFramesCommand(host, first, std::move(order), std::move(movedTo));
}

ReorderFramesCommand* ReorderFramesCommand::moveTo(SequenceHost& host, std::vector<int> indexes,
                                                   int target)
{
    const int count = host.sequence().count();
    indexes = normalizedSelection(std::move(indexes), count);
    if (indexes.empty() || target < 0 || target > count)
        return nullptr;
    const int first = std::min(indexes.front(), target);
    const int last = std::max(indexes.back(), target - 1);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(last - first + 1));
    std::size_t next = 0; // into indexes
    int blockStart = -1;
    for (int i = first; i <= last + 1; ++i) {
        if (i == target) {
            blockStart = first + static_cast<int>(order.size());
            for (int s : indexes)
                order.push_back(s - first);
        }
        if (i > last)
            break;
        if (next < indexes.size() && indexes[next] == i)
            ++next;
        else
            order.push_back(i - first);
    }
    bool moves = false;
    for (std::size_t k = 0; k < order.size(); ++k)
        moves = moves || order[k] != static_cast<int>(k);
    if (!moves)
        return nullptr;
    std::vector<int> movedTo(indexes.size());
    for (std::size_t k = 0; k < movedTo.size(); ++k)
        movedTo[k] = blockStart + static_cast<int>(k);
    return new ReorderFramesCommand(host, first, std::move(order), std::move(movedTo));
}

ReorderFramesCommand::ReorderFramesCommand(SequenceHost& host, int first, std::vector<int> order,
                                           std::vector<int> movedTo)
    : SequenceCommand(tr("Move %1").arg(frames(static_cast<qint64>(movedTo.size())))), m_host(host),
      m_first(first), m_order(std::move(order)), m_movedTo(std::move(movedTo))
{
}

void ReorderFramesCommand::apply(bool forward)
{
    Sequence& s = m_host.sequence();
    std::vector<Frame> span(s.frames().begin() + m_first,
                            s.frames().begin() + m_first + static_cast<int>(m_order.size()));
    for (std::size_t k = 0; k < m_order.size(); ++k) {
        const auto from = static_cast<std::size_t>(m_order[k]);
        // Forward, place k takes frame order[k]; backward, frame order[k] goes home from k.
        const int at = m_first + static_cast<int>(forward ? k : from);
        const Frame& f = span[forward ? from : k];
        s.setCube(at, f.cube);
        s.setDuration(at, f.durationMs);
    }
    // Undone, the first moved frame is shown where it came from.
    const int moved = m_movedTo.front();
    s.select(forward ? moved : m_first + m_order[static_cast<std::size_t>(moved - m_first)]);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_first});
}

void ReorderFramesCommand::perform()
{
    apply(true);
}

void ReorderFramesCommand::revert()
{
    apply(false);
}

std::size_t ReorderFramesCommand::bytes() const
{
    return sizeof(*this) + indexBytes(m_order) + indexBytes(m_movedTo);
}
