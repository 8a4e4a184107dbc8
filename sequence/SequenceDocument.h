#pragma once

#include "Sequence.h"

#include <functional>

// What changed, so a view redraws only what it must.
struct SequenceChange
{
    enum class Kind
    {
        Cube,      // the frame's LEDs
        Duration,  // the frame's duration
        Strip,     // frames were added, removed, moved or all replaced
        Selection, // only the selected frame
        Marks,     // the corrected beat grid or the markers; no frame changed
    };
    Kind kind;
    int frame; // the frame concerned; for Strip the first index that may differ
};

// The seam between the undo commands and whoever owns the sequence: commands change the
// sequence through it and report each change, so the owner refreshes its views after a
// redo or undo as after any other edit.
class SequenceHost
{
public:
    virtual ~SequenceHost() = default;
    virtual Sequence& sequence() = 0;
    virtual void sequenceChanged(const SequenceChange& change) = 0;
};

// A sequence with a change callback, for owners that need nothing more.
class SequenceDocument : public SequenceHost
{
public:
    SequenceDocument() = default;
    explicit SequenceDocument(Sequence sequence) : m_sequence(std::move(sequence)) {}

    Sequence& sequence() override { return m_sequence; }
    const Sequence& sequence() const { return m_sequence; }
    void sequenceChanged(const SequenceChange& change) override
    {
        if (onChange)
            onChange(change);
    }

    std::function<void(const SequenceChange&)> onChange;

private:
    Sequence m_sequence;
};
