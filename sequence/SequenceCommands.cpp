#include "SequenceCommands.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

enum CommandId
{
    EditCubeId = 1,
    SetDurationId
};

void selectAndReport(SequenceHost& host, int frame, SequenceChange::Kind kind)
{
    host.sequence().select(frame);
    host.sequenceChanged({kind, frame});
}

QString tr(const char* text)
{
    return QCoreApplication::translate("SequenceCommands", text);
}

} // namespace

EditCubeCommand::EditCubeCommand(SequenceHost& host, int frame, const CubeBuffer& after,
                                 const QString& text, int stroke)
    : QUndoCommand(text), m_host(host), m_frame(frame), m_before(host.sequence().frame(frame).cube),
      m_after(after), m_stroke(stroke)
{
}

void EditCubeCommand::apply(const CubeBuffer& cube)
{
    m_host.sequence().setCube(m_frame, cube);
    selectAndReport(m_host, m_frame, SequenceChange::Kind::Cube);
}

void EditCubeCommand::redo()
{
    apply(m_after);
}

void EditCubeCommand::undo()
{
    apply(m_before);
}

int EditCubeCommand::id() const
{
    return EditCubeId;
}

bool EditCubeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const EditCubeCommand*>(other);
    if (m_stroke == 0 || next->m_stroke != m_stroke || next->m_frame != m_frame)
        return false;
    m_after = next->m_after;
    setObsolete(m_after == m_before);
    return true;
}

InsertFrameCommand::InsertFrameCommand(SequenceHost& host, int index, const Frame& frame,
                                       const QString& text)
    : QUndoCommand(text), m_host(host), m_index(index), m_frame(frame),
      m_selectedBefore(host.sequence().selected())
{
}

InsertFrameCommand* InsertFrameCommand::newFrame(SequenceHost& host)
{
    const Sequence& s = host.sequence();
    if (!s.canInsert())
        return nullptr;
    return new InsertFrameCommand(host, s.selected() + 1, Frame{}, tr("New frame"));
}

InsertFrameCommand* InsertFrameCommand::duplicate(SequenceHost& host)
{
    const Sequence& s = host.sequence();
    if (!s.canInsert())
        return nullptr;
    return new InsertFrameCommand(host, s.selected() + 1, s.selectedFrame(), tr("Duplicate"));
}

void InsertFrameCommand::redo()
{
    m_host.sequence().insert(m_index, m_frame);
    selectAndReport(m_host, m_index, SequenceChange::Kind::Strip);
}

void InsertFrameCommand::undo()
{
    m_host.sequence().remove(m_index);
    m_host.sequence().select(m_selectedBefore);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

DeleteFrameCommand::DeleteFrameCommand(SequenceHost& host, int index)
    : QUndoCommand(tr("Delete")), m_host(host), m_index(index),
      m_frame(host.sequence().frame(index)), m_selectedBefore(host.sequence().selected())
{
}

DeleteFrameCommand* DeleteFrameCommand::make(SequenceHost& host, int index)
{
    const Sequence& s = host.sequence();
    if (!s.canRemove() || index < 0 || index >= s.count())
        return nullptr;
    return new DeleteFrameCommand(host, index);
}

void DeleteFrameCommand::redo()
{
    m_host.sequence().remove(m_index);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

void DeleteFrameCommand::undo()
{
    m_host.sequence().insert(m_index, m_frame);
    m_host.sequence().select(m_selectedBefore);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

MoveFrameCommand::MoveFrameCommand(SequenceHost& host, int from, int to)
    : QUndoCommand(to < from ? tr("Move left") : tr("Move right")), m_host(host), m_from(from),
      m_to(to)
{
}

MoveFrameCommand* MoveFrameCommand::make(SequenceHost& host, int from, int to)
{
    const int count = host.sequence().count();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return nullptr;
    return new MoveFrameCommand(host, from, to);
}

void MoveFrameCommand::redo()
{
    m_host.sequence().move(m_from, m_to);
    m_host.sequence().select(m_to);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, std::min(m_from, m_to)});
}

void MoveFrameCommand::undo()
{
    m_host.sequence().move(m_to, m_from);
    m_host.sequence().select(m_from);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, std::min(m_from, m_to)});
}

SetDurationCommand::SetDurationCommand(SequenceHost& host, int frame, std::uint16_t durationMs,
                                       int edit)
    : QUndoCommand(tr("Duration")), m_host(host), m_frame(frame),
      m_before(host.sequence().frame(frame).durationMs), m_after(durationMs), m_edit(edit)
{
}

void SetDurationCommand::apply(std::uint16_t durationMs)
{
    m_host.sequence().setDuration(m_frame, durationMs);
    selectAndReport(m_host, m_frame, SequenceChange::Kind::Duration);
}

void SetDurationCommand::redo()
{
    apply(m_after);
}

void SetDurationCommand::undo()
{
    // Redone later, it is a finished step: an edit made after the redo is one of its own.
    m_undone = true;
    apply(m_before);
}

int SetDurationCommand::id() const
{
    return SetDurationId;
}

bool SetDurationCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const SetDurationCommand*>(other);
    if (m_edit == 0 || m_undone || next->m_edit != m_edit || next->m_frame != m_frame)
        return false;
    m_after = next->m_after;
    setObsolete(m_after == m_before);
    return true;
}

ReplaceSequenceCommand::ReplaceSequenceCommand(SequenceHost& host, Sequence after,
                                               const QString& text)
    : QUndoCommand(text), m_host(host), m_before(host.sequence()), m_after(std::move(after))
{
}

void ReplaceSequenceCommand::apply(const Sequence& sequence)
{
    m_host.sequence() = sequence;
    m_host.sequenceChanged({SequenceChange::Kind::Strip, 0});
}

void ReplaceSequenceCommand::redo()
{
    apply(m_after);
}

void ReplaceSequenceCommand::undo()
{
    apply(m_before);
}
