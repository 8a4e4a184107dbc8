/*
 * Presents the layer grid to assistive tools as a table of check boxes and keeps the 3D view's
 * name and description current. A factory registered with QAccessible picks out the paint box
 * PaintBox1 inside the main window and wraps it. The wrapper keeps no cell state of its own:
 * queries read EditCube and the main window's layer and lock state, and a toggle goes back through
 * the main window's mouse handler.
 */
#include "LayerGridAccessible.h"

#include "AccessibleCells.h"
#include "CubeModel.h"
#include "LayerGrid.h"
#include "PaintBox.h"
#include "TfrmLEDProject.h"

namespace {

class LayerGridAccessible : public AccessibleCells
{
public:
    LayerGridAccessible(PaintBox* grid, TfrmLEDProject* main)
        : AccessibleCells(grid, QAccessible::Table), m_main(main)
    {
    }

    int rows() const override { return CubeEdge; }
    int columns() const override { return CubeEdge; }
    QString cellName(int row, int column) const override
    {
        return QStringLiteral("Row %1, column %2").arg(row + 1).arg(column + 1);
    }
    QAccessible::Role cellRole() const override { return QAccessible::CheckBox; }
    QAccessible::State cellState(int row, int column) const override
    {
        QAccessible::State s;
        s.checkable = true;
        s.checked =
            EditCube[static_cast<std::size_t>(CubeIndex(m_main->SelectedLayer(), row, column))] !=
            0;
        // PaintBox1MouseUp returns without editing under these same two conditions, so a cell
        // reads as disabled exactly when its toggle would be refused.
        if (m_main->editingLocked() || m_main->soundModeHoldsCube())
            s.disabled = true;
        return s;
    }
    QRect cellRect(int row, int column) const override
    {
        // In the paint box's own coordinates: doCellAction passes the centre to the mouse handler,
        // whose hit test must find this same cell.
        return {LayerGrid::Margin + column * LayerGrid::Pitch,
                LayerGrid::Margin + row * LayerGrid::Pitch, LayerGrid::CellSize,
                LayerGrid::CellSize};
    }
    QStringList cellActions() const override
    {
        return {QAccessibleActionInterface::toggleAction()};
    }
    void doCellAction(int row, int column, const QString&) override
    {
        // Through the click's own handler: the same refusals, one undo step.
        const QPoint centre = cellRect(row, column).center();
        m_main->PaintBox1MouseUp(Qt::LeftButton, Qt::NoModifier, centre.x(), centre.y());
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Layer %1").arg(m_main->SelectedLayer() + 1);
        return AccessibleCells::text(t);
    }

private:
    TfrmLEDProject* m_main;
};

QAccessibleInterface* layerGridFactory(const QString& className, QObject* object)
{
    // Returning null leaves the object to Qt's other factories, so other paint boxes keep their
    // usual interface.
    if (className != QLatin1String("PaintBox") ||
        object->objectName() != QLatin1String("PaintBox1"))
        return nullptr;
    auto* grid = static_cast<PaintBox*>(object);
    if (auto* main = qobject_cast<TfrmLEDProject*>(grid->window()))
        return new LayerGridAccessible(grid, main);
    return nullptr;
}

} // namespace

void installLayerGridAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(layerGridFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

void describeCubeView(QWidget* view, const CubeBuffer& shown)
{
    int lit = 0;
    for (const auto led : shown)
        lit += led != 0;
    const QString text =
        QStringLiteral("3D view of the cube, %1 of %2 LEDs lit").arg(lit).arg(CubeBytes);
    // The main window calls this on every timer tick; comparing first keeps an unchanged count
    // from being set again each time.
    if (view->accessibleDescription() != text)
        view->setAccessibleDescription(text);
    // The panel's own caption ("No OpenGL support!") would name it otherwise.
    if (view->accessibleName() != QLatin1String("3D view"))
        view->setAccessibleName(QStringLiteral("3D view"));
}
