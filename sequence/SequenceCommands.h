#pragma once

#include "SequenceDocument.h"

#include <QUndoCommand>

#include <cstddef>

// One undo command per user action on a sequence. Each acts through a SequenceHost, selects
// the frame it changes (so undo shows what was undone) and reports the change. A command is
// pushed onto the window's QUndoStack (a SequenceHistory), whose push() performs it; the
// sequence itself never knows about the stack.

// What every step on a sequence's history has: the memory it keeps, which the history holds
// to a ceiling, and a standstill, in which redo and undo do nothing, so that the history can
// move its index past steps without performing them while it drops the oldest ones.
class SequenceCommand : public QUndoCommand
{
public:
    explicit SequenceCommand(const QString& text) : QUndoCommand(text) {}

    // The memory this step keeps: itself and the pictures it made. Pictures it shares count
    // with the step that made them (or with the animation, for those the history began with).
    virtual std::size_t bytes() const = 0;

    // Call perform() and revert(), except during a standstill.
    void redo() final;
    void undo() final;

protected:
    // The step's own redo and undo.
    virtual void perform() = 0;
    virtual void revert() = 0;

    // Pictures that were freed in bulk (shared instead, or dropped with old steps) lie in the
    // middle of the heap, where the allocator would keep them for later; this gives them back
    // to the system, so memory goes down when the history lets go, not only stops growing.
    static constexpr std::size_t FreedEnough = std::size_t{1} << 20;
    static void returnFreedMemory();

private:
    friend class SequenceHistory;
    // Nonzero while a history passes its steps.
    static inline int s_standstill = 0;
};

// New bytes for one frame: a cell click, a cube button, a loaded pattern. Commands of the
// same nonzero `stroke` on the same frame fold into one step; a stroke that ends where it
// began disappears from the stack.
class EditCubeCommand : public SequenceCommand
{
public:
    EditCubeCommand(SequenceHost& host, int frame, const CubeBuffer& after, const QString& text,
                    int stroke = 0);

    std::size_t bytes() const override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void perform() override;
    void revert() override;
    void apply(const SharedCube& cube);

    SequenceHost& m_host;
    int m_frame;
    SharedCube m_before;
    SharedCube m_after;
    int m_stroke;
};

// Inserts a frame and selects it: "New frame" and "Duplicate" are two uses of it.
class InsertFrameCommand : public SequenceCommand
{
public:
    InsertFrameCommand(SequenceHost& host, int index, const Frame& frame, const QString& text);

    // A dark frame of the default duration after the selected one; nullptr when full.
    static InsertFrameCommand* newFrame(SequenceHost& host);
    // A copy of the selected frame after it; nullptr when full.
    static InsertFrameCommand* duplicate(SequenceHost& host);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;

    SequenceHost& m_host;
    int m_index;
    Frame m_frame;
    int m_selectedBefore;
};

class DeleteFrameCommand : public SequenceCommand
{
public:
    // nullptr when `index` is the last frame left.
    static DeleteFrameCommand* make(SequenceHost& host, int index);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;

    DeleteFrameCommand(SequenceHost& host, int index);

    SequenceHost& m_host;
    int m_index;
    Frame m_frame;
    int m_selectedBefore;
};

class MoveFrameCommand : public SequenceCommand
{
public:
    // nullptr when `to` is outside the strip or equals `from`, so "Move left" on the first
    // frame and "Move right" on the last do nothing.
    static MoveFrameCommand* make(SequenceHost& host, int from, int to);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;

    MoveFrameCommand(SequenceHost& host, int from, int to);

    SequenceHost& m_host;
    int m_from;
    int m_to;
};

// A frame's new duration. Changes of one frame with the same nonzero `edit` (the steps of a
// spin box between two ends of editing) fold into one step, unless that step was undone in
// between; a step that ends where it began disappears from the stack.
class SetDurationCommand : public SequenceCommand
{
public:
    SetDurationCommand(SequenceHost& host, int frame, std::uint16_t durationMs, int edit = 0);

    std::size_t bytes() const override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void perform() override;
    void revert() override;
    void apply(std::uint16_t durationMs);

    SequenceHost& m_host;
    int m_frame;
    std::uint16_t m_before;
    std::uint16_t m_after;
    int m_edit;
    bool m_undone = false;
};

// The whole sequence at once, as when a sequence file is opened. The new sequence takes over
// the pictures it has in common with the one it replaces, so opening an animation again adds
// no pictures to the history.
class ReplaceSequenceCommand : public SequenceCommand
{
public:
    ReplaceSequenceCommand(SequenceHost& host, Sequence after, const QString& text);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    void apply(const Sequence& sequence);

    SequenceHost& m_host;
    Sequence m_before;
    Sequence m_after;
    std::size_t m_bytes = 0;
};
