// The program on a machine without OpenGL: the offscreen platform with its GLX support
// switched off.
#include "CubeModel.h"
#include "Panel.h"
#include "RecordingDialogs.h"
#include "TOpenGL.h"
#include "TfrmLEDProject.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(NoOpenGLTest, TellsOnceShowsPanelTextAndTheRestWorks)
{
    ViewCube.fill(0);
    RecordingDialogs dialogs;
    {
        TfrmLEDProject window(dialogs);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Information:"));
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Sorry, No OpenGL."));
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);

        ASSERT_NE(GLView, nullptr);
        EXPECT_FALSE(GLView->Ready());
        EXPECT_EQ(window.OpenGLPanel->caption(), QStringLiteral("No OpenGL support!"));
        EXPECT_FALSE(window.Timer1->isActive());
        // Nothing may cover the panel's text or take its mouse.
        for (QWidget* child : window.OpenGLPanel->findChildren<QWidget*>())
            EXPECT_TRUE(child->isHidden()) << child->objectName().toStdString();

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const int before = GLView->viewportWidth();
        window.resize(window.width() + 50, window.height() + 30);
        QTest::qWait(50);
        EXPECT_EQ(GLView->viewportWidth(), before);
        GLView->RenderFrame();

        window.ButtonLEDOn->click();
        EXPECT_EQ(ViewCube[CubeIndex(3, 4, 5)], 1);
        EXPECT_FALSE(window.Timer1->isActive());
        EXPECT_EQ(dialogs.messages.size(), 1u);
    }
    EXPECT_EQ(GLView, nullptr);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

} // namespace
