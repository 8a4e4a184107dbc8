#pragma once

#include "SequenceDocument.h"

#include <QUndoCommand>

// One undo command per user action on a sequence. Each acts through a SequenceHost, selects
// the frame it changes (so undo shows what was undone) and reports the change. A command is
// pushed onto the window's QUndoStack, whose push() performs it; the sequence itself never
// knows about the stack.

// New bytes for one frame: a cell click, a cube button, a loaded pattern. Commands of the
// same nonzero `stroke` on the same frame fold into one step; a stroke that ends where it
// began disappears from the stack.
class EditCubeCommand : public QUndoCommand
{
public:
    EditCubeCommand(SequenceHost& host, int frame, const CubeBuffer& after, const QString& text,
                    int stroke = 0);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void apply(const CubeBuffer& cube);

    SequenceHost& m_host;
    int m_frame;
    CubeBuffer m_before;
    CubeBuffer m_after;
    int m_stroke;
};

// Inserts a frame and selects it: "New frame" and "Duplicate" are two uses of it.
class InsertFrameCommand : public QUndoCommand
{
public:
    InsertFrameCommand(SequenceHost& host, int index, const Frame& frame, const QString& text);

    // A dark frame of the default duration after the selected one; nullptr when full.
    static InsertFrameCommand* newFrame(SequenceHost& host);
    // A copy of the selected frame after it; nullptr when full.
    static InsertFrameCommand* duplicate(SequenceHost& host);

    void redo() override;
    void undo() override;

private:
    SequenceHost& m_host;
    int m_index;
    Frame m_frame;
    int m_selectedBefore;
};

class DeleteFrameCommand : public QUndoCommand
{
public:
    // nullptr when `index` is the last frame left.
    static DeleteFrameCommand* make(SequenceHost& host, int index);

    void redo() override;
    void undo() override;

private:
    DeleteFrameCommand(SequenceHost& host, int index);

    SequenceHost& m_host;
    int m_index;
    Frame m_frame;
    int m_selectedBefore;
};

class MoveFrameCommand : public QUndoCommand
{
public:
    // nullptr when `to` is outside the strip or equals `from`, so "Move left" on the first
    // frame and "Move right" on the last do nothing.
    static MoveFrameCommand* make(SequenceHost& host, int from, int to);

    void redo() override;
    void undo() override;

private:
    MoveFrameCommand(SequenceHost& host, int from, int to);

    SequenceHost& m_host;
    int m_from;
    int m_to;
};

// A frame's new duration. Changes of one frame with the same nonzero `edit` (the steps of a
// spin box between two ends of editing) fold into one step, unless that step was undone in
// between; a step that ends where it began disappears from the stack.
class SetDurationCommand : public QUndoCommand
{
public:
    SetDurationCommand(SequenceHost& host, int frame, std::uint16_t durationMs, int edit = 0);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void apply(std::uint16_t durationMs);

    SequenceHost& m_host;
    int m_frame;
    std::uint16_t m_before;
    std::uint16_t m_after;
    int m_edit;
    bool m_undone = false;
};

// The whole sequence at once, as when a sequence file is opened.
class ReplaceSequenceCommand : public QUndoCommand
{
public:
    ReplaceSequenceCommand(SequenceHost& host, Sequence after, const QString& text);

    void redo() override;
    void undo() override;

private:
    void apply(const Sequence& sequence);

    SequenceHost& m_host;
    Sequence m_before;
    Sequence m_after;
};
