#pragma once

#include <QAccessibleWidget>

#include <map>

// A widget that draws its items itself (a frame strip, a grid of LEDs) as assistive tools
// see it: a table (or list, one column) whose cells are children. A cell's interface is made
// only when a tool asks for it and dropped when the content changes, so a table of a hundred
// thousand rows costs nothing until it is read, and then only what was read.
class AccessibleCells : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    AccessibleCells(QWidget* widget, QAccessible::Role role);
    ~AccessibleCells() override;

    // What a cell is; `index` counts row by row.
    virtual int rows() const = 0;
    virtual int columns() const { return 1; }
    virtual QString cellName(int row, int column) const = 0;
    virtual QAccessible::Role cellRole() const = 0;
    virtual QAccessible::State cellState(int row, int column) const = 0;
    // In the widget's coordinates.
    virtual QRect cellRect(int row, int column) const = 0;
    virtual QStringList cellActions() const { return {}; }
    virtual void doCellAction(int row, int column, const QString& action)
    {
        Q_UNUSED(row)
        Q_UNUSED(column)
        Q_UNUSED(action)
    }
    // Row selection; a table without it refuses.
    virtual bool rowSelected(int row) const
    {
        Q_UNUSED(row)
        return false;
    }
    virtual bool setRowSelected(int row, bool on)
    {
        Q_UNUSED(row)
        Q_UNUSED(on)
        return false;
    }
    virtual QList<int> selectedRowList() const { return {}; }
    // The cell that holds the keyboard's attention, or -1.
    virtual int focusIndex() const { return -1; }

    // Cells already handed out are let go (their ids go stale): all of them after the
    // table changed its size, or those outside a range the user is not near.
    void dropCells();
    void dropCellsOutside(int firstIndex, int lastIndex);
    // Tells assistive tools that the cell `index` has the focus now / the selection changed.
    void announceFocus(int index);
    void announceSelection();

    // QAccessibleInterface
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return columns(); }
    int rowCount() const override { return rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return selectedRowList(); }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return rowSelected(row); }
    bool selectRow(int row) override { return setRowSelected(row, true); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return setRowSelected(row, false); }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

    QWidget* owner() const { return widget(); }

private:
    mutable std::map<int, QAccessible::Id> m_cells;
};
