#pragma once

#include "SequenceDocument.h"

#include <QUndoCommand>

#include <vector>

// Several frames inserted at once (an effect's run) as one undo step; redo selects the first
// of them, undo takes them all out and selects what was selected before. The strip is rebuilt
// once either way, so ten thousand frames in a long animation cost one copy, not one shift of
// the tail per frame.
class InsertFramesCommand : public QUndoCommand
{
public:
    // nullptr when there are no frames or the strip cannot take them all.
    static InsertFramesCommand* make(SequenceHost& host, int index, std::vector<Frame> frames,
                                     const QString& text);

    void redo() override;
    void undo() override;

private:
    InsertFramesCommand(SequenceHost& host, int index, std::vector<Frame> frames,
                        const QString& text);

    SequenceHost& m_host;
    int m_index;
    std::vector<Frame> m_frames;
    int m_selectedBefore;
};
