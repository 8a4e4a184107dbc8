#pragma once

#include "CubeTransform.h"
#include "SequenceCommands.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Undo commands for a selection of frames: one step each, whatever the selection's size, and
// each costs one pass over the strip, so that acting on 100,000 frames stays quick. A
// selection is a list of frame indexes in any order; repeats count once. Each command reports
// one Strip change from the first frame it concerns and selects that frame, except that
// undoing a delete or an insert gives back the frame selected before.
// The factories return nullptr when the action cannot be done (nothing selected, an index
// outside the strip, the strip would be empty or too long), so a caller pushes only what
// does something.

// Sorted, without repeats; empty when any index lies outside 0..count-1.
std::vector<int> normalizedSelection(std::vector<int> indexes, int count);

// "Delete 3 frames". Frames after them move up.
class DeleteFramesCommand : public SequenceCommand
{
public:
    // nullptr as well when the selection holds every frame: an animation keeps one.
    static DeleteFramesCommand* make(SequenceHost& host, std::vector<int> indexes);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    DeleteFramesCommand(SequenceHost& host, std::vector<int> indexes);

    SequenceHost& m_host;
    std::vector<int> m_indexes;
    std::vector<Frame> m_removed; // filled on redo, in the order of m_indexes
    int m_selectedBefore;
};

// `verb` and the count: "Paste 3 frames". The frames go in before frame `index` (count()
// appends) and the first of them is selected.
class InsertFramesCommand : public SequenceCommand
{
public:
    // nullptr for no frames, a position outside 0..count(), or a strip that would pass
    // Sequence::MaxFrames.
    static InsertFramesCommand* make(SequenceHost& host, int index, std::vector<Frame> frames,
                                     const QString& verb);
    // The same with the whole undo text given ("Insert Rain (120 frames)").
    static InsertFramesCommand* makeNamed(SequenceHost& host, int index, std::vector<Frame> frames,
                                          const QString& text);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    InsertFramesCommand(SequenceHost& host, int index, std::vector<Frame> frames,
                        const QString& text);

    SequenceHost& m_host;
    int m_index;
    std::vector<Frame> m_frames;
    int m_selectedBefore;
};

// "Reverse 3 frames": the selected frames trade places so that their order runs backwards;
// the frames between them stay where they are.
class ReverseFramesCommand : public SequenceCommand
{
public:
    // nullptr for fewer than two frames.
    static ReverseFramesCommand* make(SequenceHost& host, std::vector<int> indexes);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    ReverseFramesCommand(SequenceHost& host, std::vector<int> indexes);
    void reverse();

    SequenceHost& m_host;
    std::vector<int> m_indexes;
};

// "Invert 3 frames": one cube transform on every selected frame.
class TransformFramesCommand : public SequenceCommand
{
public:
    static TransformFramesCommand* make(SequenceHost& host, std::vector<int> indexes,
                                        const CubeTransform& transform);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    TransformFramesCommand(SequenceHost& host, std::vector<int> indexes,
                           const CubeTransform& transform);

    SequenceHost& m_host;
    std::vector<int> m_indexes;
    CubeTransform m_transform;
    // Filled on the first redo.
    std::vector<SharedCube> m_before;
    std::vector<SharedCube> m_after;
};

// "Set 3 frames to 250 ms": one duration for every selected frame.
class SetDurationsCommand : public SequenceCommand
{
public:
    // nullptr as well for a duration of 0.
    static SetDurationsCommand* make(SequenceHost& host, std::vector<int> indexes,
                                     std::uint16_t durationMs);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    SetDurationsCommand(SequenceHost& host, std::vector<int> indexes, std::uint16_t durationMs);

    SequenceHost& m_host;
    std::vector<int> m_indexes;
    std::uint16_t m_after;
    std::vector<std::uint16_t> m_before;
};

// "Move 3 frames": the selected frames take new places, the others keep their order. Only
// the span between the first and the last frame that moves is touched.
class ReorderFramesCommand : public SequenceCommand
{
public:
    // Each selected frame one place left (`step` -1) or right (+1), hopping over the frame
    // beside it; nullptr when a selected frame already stands at that end.
    static ReorderFramesCommand* step(SequenceHost& host, std::vector<int> indexes, int step);
    // The selected frames together, in their order, where the gap before frame `target` of
    // today's strip was (0..count(): count() is the end); nullptr when nothing would move.
    static ReorderFramesCommand* moveTo(SequenceHost& host, std::vector<int> indexes, int target);

    // Where the selected frames stand afterwards, sorted.
    const std::vector<int>& movedTo() const { return m_movedTo; }

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    // `order[k]` is the frame, counted from `first`, that comes to stand at first + k.
    ReorderFramesCommand(SequenceHost& host, int first, std::vector<int> order,
                         std::vector<int> movedTo);
    void apply(bool forward);

    SequenceHost& m_host;
    int m_first;
    std::vector<int> m_order;
    std::vector<int> m_movedTo;
};
