#include "MarkCommands.h"

#include <algorithm>

namespace {

enum : int
{
    BeatGridCommandId = 0x42474944, // any number no other command of the history uses
};

std::size_t markerBytes(const std::vector<Marker>& markers)
{
    std::size_t bytes = markers.capacity() * sizeof(Marker);
    for (const Marker& m : markers)
        bytes += static_cast<std::size_t>(m.name.capacity()) * sizeof(QChar);
    return bytes;
}

} // namespace

SetBeatGridCommand::SetBeatGridCommand(SequenceHost& host, std::vector<double> afterMs,
                                       const QString& text, int series)
    : SequenceCommand(text), m_host(host), m_before(host.sequence().beatGrid()),
      m_after(std::move(afterMs)), m_series(series)
{
}

std::size_t SetBeatGridCommand::bytes() const
{
    return sizeof(*this) + (m_before.capacity() + m_after.capacity()) * sizeof(double);
}

int SetBeatGridCommand::id() const
{
    return m_series == 0 ? -1 : BeatGridCommandId;
}

bool SetBeatGridCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const SetBeatGridCommand*>(other);
    if (m_series == 0 || m_undone || next->m_series != m_series)
        return false;
    m_after = next->m_after;
    setObsolete(m_after == m_before);
    return true;
}

void SetBeatGridCommand::apply(const std::vector<double>& beatsMs)
{
    m_host.sequence().setBeatGrid(beatsMs);
    m_host.sequenceChanged({SequenceChange::Kind::Marks, m_host.sequence().selected()});
}

void SetBeatGridCommand::perform()
{
    apply(m_after);
}

void SetBeatGridCommand::revert()
{
    m_undone = true;
    apply(m_before);
}

SetMarkersCommand::SetMarkersCommand(SequenceHost& host, std::vector<Marker> after,
                                     const QString& text)
    : SequenceCommand(text), m_host(host), m_before(host.sequence().markers()),
      m_after(std::move(after))
{
}

SetMarkersCommand* SetMarkersCommand::add(SequenceHost& host, std::int64_t atMs,
                                          const QString& name)
{
    std::vector<Marker> markers = host.sequence().markers();
    if (markerAt(markers, atMs))
        return nullptr;
    const auto at = std::lower_bound(markers.begin(), markers.end(), atMs,
                                     [](const Marker& m, std::int64_t ms) { return m.atMs < ms; });
    markers.insert(at, Marker{atMs, name});
    return new SetMarkersCommand(host, std::move(markers), QStringLiteral("Add marker"));
}

SetMarkersCommand* SetMarkersCommand::rename(SequenceHost& host, int index, const QString& name)
{
    std::vector<Marker> markers = host.sequence().markers();
    if (index < 0 || index >= static_cast<int>(markers.size()) || name.isEmpty() ||
        markers[static_cast<std::size_t>(index)].name == name)
        return nullptr;
    markers[static_cast<std::size_t>(index)].name = name;
    return new SetMarkersCommand(host, std::move(markers), QStringLiteral("Rename marker"));
}

SetMarkersCommand* SetMarkersCommand::remove(SequenceHost& host, int index)
{
    std::vector<Marker> markers = host.sequence().markers();
    if (index < 0 || index >= static_cast<int>(markers.size()))
        return nullptr;
    markers.erase(markers.begin() + index);
    return new SetMarkersCommand(host, std::move(markers), QStringLiteral("Delete marker"));
}

std::size_t SetMarkersCommand::bytes() const
{
    return sizeof(*this) + markerBytes(m_before) + markerBytes(m_after);
}

void SetMarkersCommand::apply(const std::vector<Marker>& markers)
{
    m_host.sequence().setMarkers(markers);
    m_host.sequenceChanged({SequenceChange::Kind::Marks, m_host.sequence().selected()});
}

void SetMarkersCommand::perform()
{
    apply(m_after);
}

void SetMarkersCommand::revert()
{
    apply(m_before);
}

QString defaultMarkerName(const std::vector<Marker>& markers)
{
    for (std::size_t n = markers.size() + 1;; ++n) {
        const QString name = QStringLiteral("Marker %1").arg(n);
        if (std::none_of(markers.begin(), markers.end(),
                         [&](const Marker& m) { return m.name == name; }))
            return name;
    }
}

std::optional<int> markerAt(const std::vector<Marker>& markers, std::int64_t atMs)
{
    for (std::size_t i = 0; i < markers.size(); ++i)
        if (markers[i].atMs == atMs)
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> markerAfter(const std::vector<Marker>& markers, std::int64_t ms)
{
    for (std::size_t i = 0; i < markers.size(); ++i)
        if (markers[i].atMs > ms)
            return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> markerBefore(const std::vector<Marker>& markers, std::int64_t ms)
{
    for (std::size_t i = markers.size(); i-- > 0;)
        if (markers[i].atMs < ms)
            return static_cast<int>(i);
    return std::nullopt;
}
