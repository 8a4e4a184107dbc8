// The frame strip as a screen reader reads it: a list with one item per frame, the
// selection that of the animation, and the current frame as the focused item.
#include "AccessibleCells.h"
#include "FrameSelection.h"
#include "FrameStrip.h"
#include "Sequence.h"

#include <QScrollBar>

namespace {

// Items are kept for the frames in view and this many on either side: what a reader asks
// for as the user moves along; the rest are made again when asked.
constexpr int NearbyFrames = 64;

class StripAccessible : public AccessibleCells
{
public:
    explicit StripAccessible(FrameStrip* strip)
        : AccessibleCells(strip, QAccessible::List), m_strip(strip)
    {
    }

    int rows() const override { return m_strip->sequence().count(); }
    QString cellName(int row, int) const override
    {
        return QStringLiteral("Frame %1, %2 ms")
            .arg(row + 1)
            .arg(m_strip->sequence().frame(row).durationMs);
    }
    QAccessible::Role cellRole() const override { return QAccessible::ListItem; }
    QAccessible::State cellState(int row, int) const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        s.selected = rowSelected(row);
        const bool current = row == m_strip->sequence().selected();
        // "Current" is the item the editor shows; it has the focus while the strip has.
        s.active = current;
        s.focused = current && m_strip->hasFocus();
        return s;
    }
    QRect cellRect(int row, int) const override
    {
        return m_strip->slotRect(row).translated(m_strip->viewport()->pos());
    }
    QStringList cellActions() const override
    {
        return {QAccessibleActionInterface::pressAction(),
                QAccessibleActionInterface::toggleAction()};
    }
    void doCellAction(int row, int, const QString& action) override
    {
        if (action == QAccessibleActionInterface::pressAction())
            emit m_strip->frameChosen(row);
        else
            emit m_strip->frameToggled(row);
    }
    bool rowSelected(int row) const override { return m_strip->selection().contains(row); }
    bool setRowSelected(int row, bool on) override
    {
        if (row < 0 || row >= rows())
            return false;
        if (rowSelected(row) != on)
            emit m_strip->frameToggled(row);
        return rowSelected(row) == on;
    }
    QList<int> selectedRowList() const override
    {
        const std::vector<int> frames = m_strip->selection().indexes();
        return QList<int>(frames.begin(), frames.end());
    }
    int focusIndex() const override
    {
        return m_strip->hasFocus() ? m_strip->sequence().selected() : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && m_strip->accessibleName().isEmpty())
            return QStringLiteral("Frames");
        return AccessibleCells::text(t);
    }

private:
    FrameStrip* m_strip;
};

QAccessibleInterface* stripFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("FrameStrip"))
        if (auto* strip = qobject_cast<FrameStrip*>(object))
            return new StripAccessible(strip);
    return nullptr;
}

} // namespace

void FrameStrip::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

void FrameStrip::accessibleRefresh()
{
    // Costs one interface for the strip and one for its current frame when no reader
    // listens (Qt drops the events then).
    auto* iface = static_cast<StripAccessible*>(QAccessible::queryAccessibleInterface(this));
    if (!iface)
        return;
    const int count = m_sequence.count();
    if (count != m_announcedCount) {
        iface->dropCells();
        m_announcedCount = count;
    } else {
        const int first = frameAt(QPoint(0, 0));
        const int last = frameAt(QPoint(viewport()->width() - 1, 0));
        iface->dropCellsOutside(std::max(first, 0) - NearbyFrames,
                                (last < 0 ? count - 1 : last) + NearbyFrames);
    }
    const int current = m_sequence.selected();
    if (current != m_announcedCurrent && hasFocus())
        iface->announceFocus(current);
    m_announcedCurrent = current;
    iface->announceSelection();
}
