/*
 * Turns each edit of a sequence into a step that stores what it needs to go both ways. The stack
 * calls redo() or undo(), which pass to perform() or revert() unless a standstill holds; these
 * change the host's sequence first and report last, so a listener finds frames and selection
 * already settled. Constructors read the old state from the host, so a command has to be built
 * right before it is pushed. Stored frame indexes hold only because the stack replays steps in
 * strict order.
 */
#include "SequenceCommands.h"

#include <QCoreApplication>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// QUndoStack offers a new command to mergeWith() only when its id() equals that of the step before
// it and is not -1, the default the other commands keep. The static_casts in mergeWith() rest on
// these values being distinct.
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

// QUndoCommand is no QObject and brings no tr() of its own, so the translation context is named
// here.
QString tr(const char* text)
{
    return QCoreApplication::translate("SequenceCommands", text);
}

} // namespace

void SequenceCommand::redo()
{
    // The stack still moves its index when the step is skipped, which is what the history needs in
    // order to pass over it.
    if (s_standstill == 0)
        perform();
}

void SequenceCommand::undo()
{
    if (s_standstill == 0)
        revert();
}

void SequenceCommand::returnFreedMemory()
{
#ifdef __GLIBC__
    // Specific to glibc; elsewhere the function does nothing.
    malloc_trim(0);
#endif
}

EditCubeCommand::EditCubeCommand(SequenceHost& host, int frame, const CubeBuffer& after,
                                 const QString& text, int stroke)
    : SequenceCommand(text), m_host(host), m_frame(frame),
      m_before(host.sequence().frame(frame).cube), m_after(after), m_stroke(stroke)
{
}

void EditCubeCommand::apply(const SharedCube& cube)
{
    m_host.sequence().setCube(m_frame, cube);
    selectAndReport(m_host, m_frame, SequenceChange::Kind::Cube);
}

void EditCubeCommand::perform()
{
    apply(m_after);
}

void EditCubeCommand::revert()
{
    apply(m_before);
}

std::size_t EditCubeCommand::bytes() const
{
    // The picture before belongs to whatever made it; the one after is this step's.
    return sizeof(*this) + SharedCube::BlockBytes;
}

int EditCubeCommand::id() const
{
    return EditCubeId;
}

bool EditCubeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const EditCubeCommand*>(other);
    // Stroke 0 never merges, so such edits stay separate steps.
    if (m_stroke == 0 || next->m_stroke != m_stroke || next->m_frame != m_frame)
        return false;
    // The newer command has already been performed when the stack asks, so only the target of a
    // later redo needs updating. m_before stays, and one undo goes back to the start of the whole
    // stroke.
    m_after = next->m_after;
    setObsolete(m_after == m_before);
    return true;
}

InsertFrameCommand::InsertFrameCommand(SequenceHost& host, int index, const Frame& frame,
                                       const QString& text)
    : SequenceCommand(text), m_host(host), m_index(index), m_frame(frame),
      m_selectedBefore(host.sequence().selected())
{
}

InsertFrameCommand* InsertFrameCommand::newFrame(SequenceHost& host)
{
    const Sequence& s = host.sequence();
    if (!s.canInsert())
        return nullptr;
    // selected() + 1 is at most count(), which insert() accepts as appending.
    return new InsertFrameCommand(host, s.selected() + 1, Frame{}, tr("New frame"));
}

InsertFrameCommand* InsertFrameCommand::duplicate(SequenceHost& host)
{
    const Sequence& s = host.sequence();
    if (!s.canInsert())
        return nullptr;
    // The copied frame shares its picture's block with the original until one of them gets a new
    // picture.
    return new InsertFrameCommand(host, s.selected() + 1, s.selectedFrame(), tr("Duplicate"));
}

void InsertFrameCommand::perform()
{
    m_host.sequence().insert(m_index, m_frame);
    selectAndReport(m_host, m_index, SequenceChange::Kind::Strip);
}

void InsertFrameCommand::revert()
{
    m_host.sequence().remove(m_index);
    // remove() picks a neighbour when the inserted frame was selected, which need not be the frame
    // selected before the insertion, so the old index is put back explicitly.
    m_host.sequence().select(m_selectedBefore);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

std::size_t InsertFrameCommand::bytes() const
{
    // A new frame shares the dark picture, a duplicate the picture it copies.
    return sizeof(*this);
}

DeleteFrameCommand::DeleteFrameCommand(SequenceHost& host, int index)
    : SequenceCommand(tr("Delete")), m_host(host), m_index(index),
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

void DeleteFrameCommand::perform()
{
    m_host.sequence().remove(m_index);
    // remove() has already settled the selection. After deleting the last frame, m_index equals
    // the new count(), so a listener must not take it for an existing frame.
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

void DeleteFrameCommand::revert()
{
    m_host.sequence().insert(m_index, m_frame);
    // insert() shifts the selection to keep it on its frame; the stored index then restores the
    // one from before the deletion.
    m_host.sequence().select(m_selectedBefore);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, m_index});
}

std::size_t DeleteFrameCommand::bytes() const
{
    return sizeof(*this);
}

MoveFrameCommand::MoveFrameCommand(SequenceHost& host, int from, int to)
    : SequenceCommand(to < from ? tr("Move left") : tr("Move right")), m_host(host), m_from(from),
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

void MoveFrameCommand::perform()
{
    m_host.sequence().move(m_from, m_to);
    m_host.sequence().select(m_to);
    // Only frames between the two positions shift, so the lower one is the first that may differ:
    // moving 4 to 1 reports 1. Undoing it touches the same range.
    m_host.sequenceChanged({SequenceChange::Kind::Strip, std::min(m_from, m_to)});
}

void MoveFrameCommand::revert()
{
    m_host.sequence().move(m_to, m_from);
    m_host.sequence().select(m_from);
    m_host.sequenceChanged({SequenceChange::Kind::Strip, std::min(m_from, m_to)});
}

std::size_t MoveFrameCommand::bytes() const
{
    return sizeof(*this);
}

SetDurationCommand::SetDurationCommand(SequenceHost& host, int frame, std::uint16_t durationMs,
                                       int edit)
    : SequenceCommand(tr("Duration")), m_host(host), m_frame(frame),
      m_before(host.sequence().frame(frame).durationMs), m_after(durationMs), m_edit(edit)
{
}

void SetDurationCommand::apply(std::uint16_t durationMs)
{
    m_host.sequence().setDuration(m_frame, durationMs);
    selectAndReport(m_host, m_frame, SequenceChange::Kind::Duration);
}

void SetDurationCommand::perform()
{
    apply(m_after);
}

void SetDurationCommand::revert()
{
    // Redone later, it is a finished step: an edit made after the redo is one of its own.
    m_undone = true;
    apply(m_before);
}

std::size_t SetDurationCommand::bytes() const
{
    return sizeof(*this);
}

int SetDurationCommand::id() const
{
    return SetDurationId;
}

bool SetDurationCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const SetDurationCommand*>(other);
    // After an undo and redo, a further change with the same `edit` number therefore becomes a
    // separate step.
    if (m_edit == 0 || m_undone || next->m_edit != m_edit || next->m_frame != m_frame)
        return false;
    m_after = next->m_after;
    // A spin box taken from 100 to 120 and back to 100 leaves nothing to undo, and the stack
    // deletes the obsolete step.
    setObsolete(m_after == m_before);
    return true;
}

ReplaceSequenceCommand::ReplaceSequenceCommand(SequenceHost& host, Sequence after,
                                               const QString& text)
    : SequenceCommand(text), m_host(host), m_before(host.sequence()), m_after(std::move(after))
{
    // Must run after both members are set, since it lets m_after adopt blocks that m_before holds.
    // `own` is then the picture memory this step alone adds.
    const std::size_t own = m_after.sharePicturesWith(m_before);
    // Both strips keep their own frame arrays even where pictures are shared, and capacity()
    // counts the room reserved as well as the frames in use.
    m_bytes = sizeof(*this) + own +
              (m_before.frames().capacity() + m_after.frames().capacity()) * sizeof(Frame);
    // Compares one block per frame with what is really kept. With 2048 frames all found in the old
    // sequence, `own` is 0 and the blocks given up exceed 1 MiB.
    if (static_cast<std::size_t>(m_after.count()) * SharedCube::BlockBytes > own + FreedEnough)
        returnFreedMemory();
}

std::size_t ReplaceSequenceCommand::bytes() const
{
    return m_bytes;
}

void ReplaceSequenceCommand::apply(const Sequence& sequence)
{
    // Copies the selection, sound path, beat grid and markers along with the frames, so no
    // select() is needed. The pictures stay shared with the stored sequence.
    m_host.sequence() = sequence;
    m_host.sequenceChanged({SequenceChange::Kind::Strip, 0});
}

void ReplaceSequenceCommand::perform()
{
    apply(m_after);
}

void ReplaceSequenceCommand::revert()
{
    apply(m_before);
}
