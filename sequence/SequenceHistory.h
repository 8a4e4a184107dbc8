#pragma once

#include <QUndoStack>

#include <cstddef>

// The animation's undo history: a QUndoStack of SequenceCommands that also keeps to a memory
// ceiling. Each step reports what it keeps (SequenceCommand::bytes()); whenever the total
// passes the ceiling, the oldest steps are dropped until it fits again, never the newest one,
// so the last action can always be undone. The count limit (setUndoLimit) still applies too.
// Steps count what they added; the pictures of the animation the history starts from are not
// counted (no more than those of the current one), so it may hold up to one animation's worth
// beyond the ceiling.
//
// QUndoStack drops steps from the bottom only by count, its count limit can be set only while
// it is empty, and it hands its commands out read-only; so a step cannot simply be taken out.
// What it does offer: a command marked obsolete is deleted as the index passes it. The history
// marks the oldest steps obsolete and moves the index down past them and back up, with every
// step at a standstill meanwhile (SequenceCommand's redo and undo do nothing), so the
// animation stays as it is and its views hear of nothing. It does this after a push (every
// push announces itself with indexChanged), so whoever pushes need not know about it.
class SequenceHistory : public QUndoStack
{
public:
    static constexpr std::size_t DefaultMemoryLimit = std::size_t{256} << 20;

    explicit SequenceHistory(QObject* parent = nullptr);
    ~SequenceHistory() override;

    std::size_t memoryLimit() const { return m_limit; }
    // Drops the oldest steps at once when the history holds more.
    void setMemoryLimit(std::size_t bytes);
    // What the steps on the stack report, together.
    std::size_t memoryUsed() const;

private:
    void keepToLimit();

    std::size_t m_limit = DefaultMemoryLimit;
    bool m_dropping = false;
    QMetaObject::Connection m_afterChange;
};
