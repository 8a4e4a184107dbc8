// What a screen reader reads through Qt's accessibility interface: the frame strip as a list
// of frames with the animation's selection, the layer grid as a table of check boxes that
// switch LEDs as clicks do, and the windows' roles and names.
#include "TimelineFixture.h"

#include "ExportOptionsDialog.h"
#include "PaintBox.h"
#include "Panel.h"
#include "StripRuler.h"
#include "TfrmSounds.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QUndoView>

#include <algorithm>
#include <vector>

namespace {

class AccessibilityTest : public TimelineFixture
{
protected:
    static QAccessibleInterface* of(QObject* object)
    {
        return QAccessible::queryAccessibleInterface(object);
    }
};

TEST_F(AccessibilityTest, TheStripIsAListOfFramesWithTheAnimationsSelection)
{
    openTimeline();
    Sequence s = sequenceOf(30, 100);
    s.setDuration(2, 250);
    setSequence(std::move(s));
    t->FrameStrip1FrameChosen(2);
    QAccessibleInterface* strip = of(t->FrameStrip1);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::List);
    EXPECT_FALSE(strip->text(QAccessible::Name).isEmpty());
    ASSERT_EQ(strip->childCount(), 30);
    QAccessibleInterface* third = strip->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->role(), QAccessible::ListItem);
    EXPECT_EQ(third->text(QAccessible::Name), "Frame 3, 250 ms");
    EXPECT_TRUE(third->state().selected);
    EXPECT_TRUE(third->state().active) << "the current frame";
    EXPECT_FALSE(strip->child(3)->state().selected);
    EXPECT_FALSE(strip->child(3)->state().active);
    EXPECT_EQ(strip->indexOfChild(third), 2);
    EXPECT_EQ(third->parent(), strip);

    QAccessibleTableInterface* table = strip->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 30);
    EXPECT_TRUE(table->selectRow(5));
    EXPECT_TRUE(table->selectRow(7));
    EXPECT_EQ(t->selection().indexes(), (std::vector<int>{2, 5, 7}));
    EXPECT_EQ(table->selectedRows(), (QList<int>{2, 5, 7}));
    EXPECT_TRUE(strip->child(5)->state().selected);
    EXPECT_TRUE(table->unselectRow(5));
    EXPECT_EQ(t->selection().indexes(), (std::vector<int>{2, 7}));
    EXPECT_TRUE(t->LabelStatus->text().endsWith("2 of 30 selected"));
    // Its press action chooses the frame, as a click does.
    strip->child(9)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sequence().selected(), 9);
    EXPECT_EQ(EditCube, sequence().frame(9).cube);
    EXPECT_EQ(t->selection().indexes(), (std::vector<int>{9}));

    // The focus follows the current frame as the arrows move it.
    t->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t));
    t->FrameStrip1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->FrameStrip1->hasFocus(); }, 2000));
    QTest::keyClick(t->FrameStrip1, Qt::Key_Right);
    EXPECT_EQ(strip->focusChild(), strip->child(10));
    EXPECT_TRUE(strip->child(10)->state().focused);
}

// A hundred thousand frames: only those near the view keep live items; one read far away
// is let go once the view moves on.
TEST_F(AccessibilityTest, ALongStripKeepsOnlyNearbyItems)
{
    openTimeline();
    setSequence(sequenceOf(100'000, 40));
    QAccessibleInterface* strip = of(t->FrameStrip1);
    ASSERT_EQ(strip->childCount(), 100'000);
    QAccessibleInterface* far = strip->child(60'000);
    EXPECT_EQ(far->text(QAccessible::Name), "Frame 60001, 40 ms");
    const QAccessible::Id farId = QAccessible::uniqueId(far);
    const QAccessible::Id nearId = QAccessible::uniqueId(strip->child(1));
    t->FrameStrip1FrameChosen(3);
    EXPECT_EQ(QAccessible::accessibleInterface(farId), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(nearId), strip->child(1));
    EXPECT_EQ(strip->child(99'999)->text(QAccessible::Name), "Frame 100000, 40 ms");
}

TEST_F(AccessibilityTest, TheLayerGridIsATableOfCheckBoxesThatToggleLeds)
{
    w->TrackBar1->setValue(2);
    QAccessibleInterface* grid = of(w->PaintBox1);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    EXPECT_EQ(grid->text(QAccessible::Name), "Layer 2");
    ASSERT_EQ(grid->childCount(), 64);
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 8);
    EXPECT_EQ(table->columnCount(), 8);
    QAccessibleInterface* cell = table->cellAt(2, 4);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::CheckBox);
    EXPECT_EQ(cell->text(QAccessible::Name), "Row 3, column 5");
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), "Row 1, column 1");
    EXPECT_TRUE(cell->state().checkable);
    EXPECT_FALSE(cell->state().checked);

    const int steps = undoStack().count();
    ASSERT_TRUE(cell->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(EditCube[static_cast<std::size_t>(CubeIndex(1, 2, 4))], 1);
    EXPECT_TRUE(cell->state().checked);
    EXPECT_EQ(undoStack().count(), steps + 1);
    int lit = 0;
    for (unsigned char v : EditCube)
        lit += v != 0;
    EXPECT_EQ(lit, 1) << "that LED alone";
    w->UndoAction->trigger();
    EXPECT_FALSE(cell->state().checked);

    // The cells follow the shown layer.
    w->TrackBar1->setValue(1);
    EXPECT_EQ(grid->text(QAccessible::Name), "Layer 1");
}

TEST_F(AccessibilityTest, WindowsAndControlsAreNamed)
{
    openTimeline();
    QAccessibleInterface* animation = of(t);
    EXPECT_EQ(animation->role(), QAccessible::Window);
    EXPECT_EQ(animation->text(QAccessible::Name), "Animation - untitled");
    t->UndoHistoryAction->trigger();
    ASSERT_NE(t->UndoHistoryWindow, nullptr);
    EXPECT_EQ(of(t->UndoHistoryWindow)->role(), QAccessible::Window);
    EXPECT_EQ(of(t->UndoHistoryWindow)->text(QAccessible::Name), "Undo history");
    EXPECT_EQ(of(t->UndoView)->text(QAccessible::Name), "Undo history");
    EXPECT_EQ(of(windows.sounds.get())->role(), QAccessible::Window);
    EXPECT_EQ(of(windows.sounds.get())->text(QAccessible::Name), windows.sounds->windowTitle());

    // The 3D view says how many LEDs it shows lit, as of its last redraw.
    w->showPattern(patternFor(0));
    w->Timer1Timer();
    int lit = 0;
    for (unsigned char v : patternFor(0))
        lit += v != 0;
    EXPECT_EQ(of(w->OpenGLPanel)->text(QAccessible::Name), "3D view");
    EXPECT_EQ(of(w->OpenGLPanel)->text(QAccessible::Description),
              QStringLiteral("3D view of the cube, %1 of 512 LEDs lit").arg(lit));
    EXPECT_FALSE(of(windows.sounds->PaintBox1)->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(of(windows.sounds->PaintBox1)->text(QAccessible::Description).isEmpty());

    ExportOptionsDialog dialog(ExportOptionsForm::Kind::Fseq, ExportOptions{});
    EXPECT_EQ(of(dialog.SpinRed)->text(QAccessible::Name), "Red");
    EXPECT_EQ(of(dialog.SpinGreen)->text(QAccessible::Name), "Green");
    EXPECT_EQ(of(dialog.SpinBlue)->text(QAccessible::Name), "Blue");
}

} // namespace

namespace {

// The View menu's zoom and onion-skin items, found and used by name as a reader does.
TEST_F(AccessibilityTest, TheOverviewAndOnionSkinItemsAreNamedAndActOnTheirActions)
{
    openTimeline();
    setSequence(sequenceOf(500, 100));
    const auto item = [&](QMenu* menu, const QString& name) -> QAccessibleInterface* {
        QAccessibleInterface* m = of(menu);
        for (int i = 0; m && i < m->childCount(); ++i)
            if (m->child(i)->text(QAccessible::Name) == name)
                return m->child(i);
        return nullptr;
    };
    QAccessibleInterface* fit = item(t->MenuView, QStringLiteral("Zoom to fit"));
    ASSERT_NE(fit, nullptr);
    fit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_DOUBLE_EQ(t->FrameStrip1->scale(), t->FrameStrip1->fitScale());
    EXPECT_LT(t->FrameStrip1->scale(), 1);
    item(t->MenuView, QStringLiteral("Zoom in"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_DOUBLE_EQ(t->FrameStrip1->scale(), 2 * t->FrameStrip1->fitScale());

    ASSERT_NE(item(t->MenuView, QStringLiteral("Onion skin frames")), nullptr);
    QAccessibleInterface* three = item(t->MenuOnionSkinFrames, QStringLiteral("3 frames each way"));
    ASSERT_NE(three, nullptr);
    EXPECT_TRUE(three->state().checkable);
    EXPECT_FALSE(three->state().checked);
    const QStringList actions = three->actionInterface()->actionNames();
    const QString act = actions.contains(QAccessibleActionInterface::toggleAction())
                            ? QAccessibleActionInterface::toggleAction()
                            : QAccessibleActionInterface::pressAction();
    three->actionInterface()->doAction(act);
    EXPECT_TRUE(t->OnionSkinFramesActions[2]->isChecked());
    EXPECT_TRUE(three->state().checked);
    t->OnionSkinFramesActions[0]->setChecked(true); // as the other tests expect it

    // The ruler is shown, not used: named for a reader, no stop for Tab.
    QAccessibleInterface* ruler = of(t->FrameStrip1->ruler());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->text(QAccessible::Name), "Time ruler");
    EXPECT_EQ(t->FrameStrip1->ruler()->focusPolicy(), Qt::NoFocus);
}

} // namespace
