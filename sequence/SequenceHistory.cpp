#include "SequenceHistory.h"

#include "SequenceCommands.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace {

// Commands from elsewhere cannot be held still, and the history never moves its index past
// them: while one lies below the index, nothing is dropped.
const SequenceCommand* step(const QUndoStack& stack, int index)
{
    return dynamic_cast<const SequenceCommand*>(stack.command(index));
}

} // namespace

SequenceHistory::SequenceHistory(QObject* parent) : QUndoStack(parent)
{
    m_afterChange = connect(this, &QUndoStack::indexChanged, this, [this] { keepToLimit(); });
}

// QUndoStack's own destructor still announces index changes, when this part of the object
// is gone already.
SequenceHistory::~SequenceHistory()
{
    disconnect(m_afterChange);
}

void SequenceHistory::setMemoryLimit(std::size_t bytes)
{
    m_limit = bytes;
    keepToLimit();
}

std::size_t SequenceHistory::memoryUsed() const
{
    std::size_t total = 0;
    for (int i = 0; i < count(); ++i)
        if (const SequenceCommand* s = step(*this, i))
            total += s->bytes();
    return total;
}

void SequenceHistory::keepToLimit()
{
    if (m_dropping)
        return;
    const std::size_t total = memoryUsed();
    if (total <= m_limit)
        return;
    // Only steps below the index can go (the animation as it stands needs the ones above
    // for redo), and never the newest.
    const int droppable = std::min(index(), count() - 1);
    for (int i = 0; i < index(); ++i)
        if (!step(*this, i))
            return;
    int drop = 0;
    std::size_t dropped = 0;
    while (drop < droppable && total - dropped > m_limit)
        dropped += step(*this, drop++)->bytes();
    if (drop == 0)
        return;

    {
        const QScopedValueRollback<bool> dropping(m_dropping, true);
        const QScopedValueRollback<int> still(SequenceCommand::s_standstill,
                                              SequenceCommand::s_standstill + 1);
        // The stack hands out its commands read-only; they are the history's own objects, and
        // marking them is the one way the stack has of letting it delete them.
        for (int i = 0; i < drop; ++i)
            const_cast<QUndoCommand*>(command(i))->setObsolete(true);
        const int back = index() - drop;
        setIndex(0);
        setIndex(back);
    }
    if (dropped > SequenceCommand::FreedEnough)
        SequenceCommand::returnFreedMemory();
}
