/*
 * Gives a widget that paints its own items a tree of accessible cells, built on demand. A request
 * for a cell ends in child(), which makes a small object holding just the table and a flat index,
 * registers it with Qt and remembers its id. The cell answers by turning that index back into row
 * and column and asking the table's virtual methods. Qt's registry holds the cell objects and the
 * table's map only their ids, so cells must be dropped through the table before it goes away.
 */
#include "AccessibleCells.h"

#include <QWidget>

namespace {

// Holds no copy of the content, so its answers follow the widget as it is now. A tool may keep a
// cell after the table has shrunk, which is why the methods that read content ask isValid() first.
class Cell : public QAccessibleInterface,
             public QAccessibleTableCellInterface,
             public QAccessibleActionInterface
{
public:
    Cell(AccessibleCells* table, int index) : m_table(table), m_index(index) {}

    // With 8 columns, index 19 is row 2, column 3.
    int row() const { return m_index / m_table->columns(); }
    int column() const { return m_index % m_table->columns(); }

    bool isValid() const override
    {
        return m_table->isValid() && m_index < m_table->rows() * m_table->columns();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_table->window(); }
    QAccessibleInterface* parent() const override { return m_table; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_table->cellName(row(), column()) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_table->cellRect(row(), column());
        // cellRect() is in widget coordinates while assistive tools expect screen ones; moving the
        // corner is enough, the size stays.
        return {m_table->owner()->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return m_table->cellRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s = m_table->cellState(row(), column());
        if (!m_table->owner()->isEnabled())
            s.disabled = true;
        const QRect r = m_table->cellRect(row(), column());
        // A cell partly in view still counts as on screen: in a widget 300 wide, one spanning 290
        // to 309 does, one starting at 310 does not.
        if (!m_table->owner()->rect().intersects(r))
            s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: each base sits at its own address inside the object, and the void
        // pointer carries no type to correct it later.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return isValid() && m_table->rowSelected(row()); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column(); }
    int rowIndex() const override { return row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return m_table; }

    // QAccessibleActionInterface
    QStringList actionNames() const override { return m_table->cellActions(); }
    void doAction(const QString& action) override
    {
        // An action name the table does not list is ignored, as is any action while the widget is
        // disabled.
        if (isValid() && m_table->owner()->isEnabled() && actionNames().contains(action))
            m_table->doCellAction(row(), column(), action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleCells* m_table;
    int m_index;
};

} // namespace

AccessibleCells::AccessibleCells(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

AccessibleCells::~AccessibleCells()
{
    // The cells point back at this table, so they may not outlive it.
    dropCells();
}

void AccessibleCells::dropCells()
{
    for (const auto& [index, id] : m_cells)
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

void AccessibleCells::dropCellsOutside(int firstIndex, int lastIndex)
{
    // Both bounds are kept: 10 to 20 leaves cells 10 and 20 in place. Erasing hands back the next
    // entry, so the iterator moves on by itself only when nothing was removed.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it->first < firstIndex || it->first > lastIndex) {
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
}

int AccessibleCells::childCount() const
{
    return rows() * columns();
}

QAccessibleInterface* AccessibleCells::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Asking twice gives the same object and id, so a tool can recognise a cell it has seen.
    if (const auto it = m_cells.find(index); it != m_cells.end())
        return QAccessible::accessibleInterface(it->second);
    // The cast is needed because a cell can change the table through doCellAction(), while this
    // method is const.
    auto* cell = new Cell(const_cast<AccessibleCells*>(this), index);
    m_cells[index] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

int AccessibleCells::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    // Compared by id, among the cells made so far; a foreign interface ends as -1.
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (const auto& [index, cellId] : m_cells)
        if (cellId == id)
            return index;
    return -1;
}

QAccessibleInterface* AccessibleCells::focusChild() const
{
    const int index = focusIndex();
    return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface* AccessibleCells::childAt(int x, int y) const
{
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    // Only the cells in view can be under a point; a long strip asks its own geometry.
    for (int r = 0; r < rows(); ++r) {
        const QRect first = cellRect(r, 0);
        // Rows running to the right end the search once one starts beyond both the point and the
        // widget's right edge. Rows stacked downwards start at the same left and are all tried.
        if (first.left() > local.x() && first.left() > widget()->width())
            break;
        for (int c = 0; c < columns(); ++c)
            if (cellRect(r, c).contains(local))
                return child(r * columns() + c);
    }
    return nullptr;
}

void* AccessibleCells::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* AccessibleCells::cellAt(int row, int column) const
{
    // Each axis is checked by itself because the flat index would hide an overrun: with 4 columns,
    // row 0, column 5 would become index 5, which is row 1, column 1.
    if (row < 0 || row >= rows() || column < 0 || column >= columns())
        return nullptr;
    return child(row * columns() + column);
}

int AccessibleCells::selectedRowCount() const
{
    return static_cast<int>(selectedRowList().size());
}

int AccessibleCells::selectedCellCount() const
{
    // Selection goes by whole rows, so 3 rows of 4 columns count as 12 cells.
    return selectedRowCount() * columns();
}

QList<QAccessibleInterface*> AccessibleCells::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRowList())
        for (int c = 0; c < columns(); ++c)
            cells << child(row * columns() + c);
    // Each listed cell now exists as an object, so reading a large selection fills the map
    // accordingly.
    return cells;
}

void AccessibleCells::announceFocus(int index)
{
    if (index < 0 || index >= childCount())
        return;
    QAccessibleEvent event(widget(), QAccessible::Focus);
    // Cells have no QObject to send an event for, so the widget is named with the child number,
    // counted as child() counts it.
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void AccessibleCells::announceSelection()
{
    QAccessibleEvent event(widget(), QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}
