// The "OpenGL" menu and mouse rotation as the main window wires them.
#include "Panel.h"
#include "RecordingDialogs.h"
#include "RotationState.h"
#include "TfrmLEDProject.h"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class RotationMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RotationMode = 0;
        RotAngleX = RotAngleY = 0.0f;
        LastMouseX = LastMouseY = 0;
        window = std::make_unique<TfrmLEDProject>(dialogs);
        items = {window->OpenGL1, window->OpenGL2, window->OpenGL3, window->OpenGL4};
    }

    std::vector<bool> marks() const
    {
        std::vector<bool> m;
        for (QAction* item : items)
            m.push_back(item->isChecked());
        return m;
    }

    void moveOverPanel(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, window->OpenGLPanel->mapToGlobal(at), Qt::NoButton,
                         buttons, modifiers);
        QCoreApplication::sendEvent(window->OpenGLPanel, &move);
    }

    RecordingDialogs dialogs;
    std::unique_ptr<TfrmLEDProject> window;
    std::vector<QAction*> items;
};

TEST_F(RotationMenuTest, EachItemSetsItsModeAndCarriesTheOnlyMark)
{
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false, false}));
    const struct
    {
        int item;
        int mode;
    } steps[] = {{3, 3}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {0, 0}, {0, 0}, {3, 3}};
    for (const auto& s : steps) {
        items[s.item]->trigger();
        EXPECT_EQ(RotationMode, s.mode) << "item " << s.item;
        std::vector<bool> want(4, false);
        want[s.item] = true;
        EXPECT_EQ(marks(), want) << "item " << s.item;
    }
}

TEST_F(RotationMenuTest, UnknownTagChangesNothingNotEvenItsOwnMark)
{
    window->OpenGL3->trigger();
    window->OpenGL2->setData(99);
    window->OpenGL2->trigger();
    EXPECT_EQ(RotationMode, 2);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(RotationMenuTest, MarksFollowTheTagNotTheItem)
{
    window->OpenGL4->setData(20);
    window->OpenGL2->trigger();
    EXPECT_EQ(RotationMode, 1);
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false, true}));
}

TEST_F(RotationMenuTest, SenderThatIsNoMenuItemIsIgnored)
{
    window->OpenGL2->trigger();
    QObject plain;
    for (QObject* sender : std::initializer_list<QObject*>{window->ButtonLEDOn, &plain, nullptr})
        window->ButtonOglSetsClick(sender);
    EXPECT_EQ(RotationMode, 1);
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false, false}));
}

TEST_F(RotationMenuTest, LeftDragOverThePanelTurnsInAnyModeAndModeThreeKeepsIt)
{
    window->OpenGL3->trigger();
    moveOverPanel(Qt::LeftButton, Qt::NoModifier, {100, 60});
    EXPECT_FLOAT_EQ(RotAngleY, 50.0f);
    EXPECT_FLOAT_EQ(RotAngleX, 30.0f);
    moveOverPanel(Qt::LeftButton, Qt::ShiftModifier, {140, 100});
    moveOverPanel(Qt::LeftButton | Qt::RightButton, Qt::NoModifier, {140, 100});
    EXPECT_EQ(LastMouseX, 100);
    EXPECT_EQ(LastMouseY, 60);
    window->OpenGL4->trigger();
    EXPECT_EQ(RotationMode, 3);
    EXPECT_FLOAT_EQ(RotAngleY, 50.0f);
    EXPECT_FLOAT_EQ(RotAngleX, 30.0f);
}

} // namespace
