// The view with a real context: Xvfb with Mesa's software renderer. Frames are read back
// from the back buffer right after the scene is drawn, before any swap.
#include "CubeModel.h"
#include "GLSurfaceWindow.h"
#include "Panel.h"
#include "RecordingDialogs.h"
#include "RotationState.h"
#include "Scene.h"
#include "TOpenGL.h"
#include "TfrmLEDProject.h"

#include <QImage>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVector3D>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

int dumpCount = 0;
std::uint32_t fakeTick = 0;
std::uint32_t fakeTickSource()
{
    return fakeTick;
}

struct Frame
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[(y * width + x) * 4]; }
    // Light blue: a lit cube; the dark cubes and the background are grey or black.
    bool blueAt(int x, int y) const
    {
        const unsigned char* p = at(x, y);
        return p[2] > 120 && p[2] > p[0] + 50 && p[2] > p[1] + 50;
    }
};

class GLViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RotationMode = 0;
        RotAngleX = RotAngleY = 0.0f;
        ViewCube.fill(0);
        SceneTickSource = fakeTickSource;
        window = std::make_unique<TfrmLEDProject>(dialogs);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NE(GLView, nullptr);
        ASSERT_TRUE(GLView->Ready()) << "no OpenGL under Xvfb";
        // Frames in the test come from the test alone.
        window->Timer1->stop();
        ASSERT_TRUE(QTest::qWaitFor([] { return GLView->surface()->isExposed(); }));
        // The software renderer learns the window's new size only at a swap, as it does
        // after every resize in the program.
        GLView->RenderFrame();
    }

    void TearDown() override
    {
        window.reset();
        SceneTickSource = MonotonicTickCount;
    }

    Frame render(std::uint32_t tick)
    {
        fakeTick = tick;
        EXPECT_EQ(QOpenGLContext::currentContext(), GLView->context());
        RenderCubes();
        Frame f;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        f.width = viewport[2];
        f.height = viewport[3];
        f.rgba.resize(static_cast<size_t>(f.width) * f.height * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (qEnvironmentVariableIsSet("VIEW3D_DUMP"))
            QImage(f.rgba.data(), f.width, f.height, QImage::Format_RGBA8888)
                .mirrored()
                .save(QStringLiteral("/tmp/view3d_%1.png").arg(dumpCount++));
        return f;
    }

    RecordingDialogs dialogs;
    std::unique_ptr<TfrmLEDProject> window;
};

TEST_F(GLViewTest, ReadyViewRunsTheTimerAndClearsThePanel)
{
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(window->OpenGLPanel->caption().isEmpty());
    window->Timer1->start();
    EXPECT_EQ(window->Timer1->interval(), 30);
    QTest::qWait(100);
    // The viewport follows the panel, whatever its size was when the view was created.
    EXPECT_EQ(GLView->viewportWidth(), window->OpenGLPanel->width());
    EXPECT_EQ(GLView->viewportHeight(), window->OpenGLPanel->height());
}

TEST_F(GLViewTest, OneLitLedShowsWhereTheCameraPutsIt)
{
    RotationMode = 3;
    ViewCube[CubeIndex(0, 0, 0)] = 1;
    const Frame f = render(0);

    QMatrix4x4 projection;
    projection.perspective(45.0f, float(f.width) / float(f.height), 1.0f, 512.0f);
    QMatrix4x4 camera;
    camera.lookAt({0, 0, 100}, {0, 0, 0}, {0, 1, 0});
    const QVector3D ndc = (projection * camera).map(QVector3D(-17.5f, 17.5f, 17.5f));
    const int px = int(std::lround((ndc.x() + 1) / 2 * f.width));
    const int py = int(std::lround((ndc.y() + 1) / 2 * f.height)); // from the bottom
    ASSERT_TRUE(px > 0 && px < f.width && py > 0 && py < f.height);
    EXPECT_LT(px, f.width / 2);  // left
    EXPECT_GT(py, f.height / 2); // top

    EXPECT_TRUE(f.blueAt(px, py)) << "at " << px << "," << py;
    // The cube is 2 units wide about 80 units from the eye: a few pixels at this size.
    const double unitPixels = f.height / (2 * std::tan(22.5 * M_PI / 180) * 81.5);
    const double reach = 2.5 * unitPixels;
    int blue = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.blueAt(x, y)) {
                ++blue;
                EXPECT_LE(std::hypot(x - px, y - py), reach) << "stray blue at " << x << "," << y;
            }
    EXPECT_GT(blue, int(unitPixels * unitPixels)) << "the lit cube is hardly visible";

    // Dark cubes are drawn too, faint grey.
    int grey = 0;
    for (int i = 0; i < f.width * f.height; ++i) {
        const unsigned char* p = &f.rgba[i * 4];
        grey += (p[0] > 10 && std::abs(p[0] - p[2]) < 8) ? 1 : 0;
    }
    EXPECT_GT(grey, 1000);
}

TEST_F(GLViewTest, FixedModeStandsStillAndAutoModeTurnsWithTime)
{
    for (int i = 0; i < CubeBytes; i += 7)
        ViewCube[i] = 1;
    RotationMode = 2;
    EXPECT_EQ(render(1000).rgba, render(987654).rgba);
    RotationMode = 0;
    EXPECT_NE(render(1000).rgba, render(2000).rgba);
    RotationMode = 1;
    EXPECT_NE(render(1000).rgba, render(2000).rgba);
    // Mode 3 shows the mouse angles, not the time.
    RotationMode = 3;
    RotAngleX = 20;
    EXPECT_EQ(render(1000).rgba, render(2000).rgba);
}

TEST_F(GLViewTest, ZeroSizeKeepsRendering)
{
    RotationMode = 3;
    ViewCube[CubeIndex(0, 0, 0)] = 1;
    const Frame before = render(0);
    GLView->Resize(0, 0);
    EXPECT_EQ(GLView->viewportWidth(), 1);
    EXPECT_EQ(GLView->viewportHeight(), 1);
    const Frame tiny = render(0);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
    GLView->RenderFrame();
    GLView->Resize(before.width, before.height);
    EXPECT_EQ(render(0).rgba, before.rgba);
}

TEST_F(GLViewTest, RenderFrameShowsTheSceneInTheWindow)
{
    RotationMode = 3;
    ViewCube[CubeIndex(0, 0, 0)] = 1;
    const Frame drawn = render(0);
    int drawnBlue = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            drawnBlue += drawn.blueAt(x, y) ? 1 : 0;
    ASSERT_GT(drawnBlue, 0);

    GLView->RenderFrame();
    QCoreApplication::processEvents();
    const QImage shown = GLView->surface()
                             ->screen()
                             ->grabWindow(GLView->surface()->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), drawn.width);
    ASSERT_EQ(shown.height(), drawn.height);
    int shownBlue = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            const bool blue =
                qBlue(p) > 120 && qBlue(p) > qRed(p) + 50 && qBlue(p) > qGreen(p) + 50;
            shownBlue += blue ? 1 : 0;
            // The grab runs top down, the frame bottom up.
            if (blue) {
                EXPECT_TRUE(drawn.blueAt(x, drawn.height - 1 - y)) << x << "," << y;
            }
        }
    EXPECT_EQ(shownBlue, drawnBlue);
}

TEST_F(GLViewTest, DragOverTheViewReachesTheMainWindow)
{
    GLSurfaceWindow* surface = GLView->surface();
    const QPoint at(100, 60);
    const QPoint inPanel = window->OpenGLPanel->mapFromGlobal(surface->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    EXPECT_FLOAT_EQ(RotAngleY, inPanel.x() / 2.0f);
    EXPECT_FLOAT_EQ(RotAngleX, inPanel.y() / 2.0f);
    EXPECT_EQ(LastMouseX, inPanel.x());
    EXPECT_EQ(LastMouseY, inPanel.y());
}

} // namespace

namespace {

// The main window creates the view before it is ever shown: the context must already be
// there, and the timer's frames before the surface is mapped must do no harm.
TEST(GLViewBeforeShowTest, ReadyAtConstructionAndFramesBeforeExposureAreHarmless)
{
    RecordingDialogs dialogs;
    {
        TfrmLEDProject window(dialogs);
        ASSERT_NE(GLView, nullptr);
        EXPECT_TRUE(GLView->Ready());
        EXPECT_TRUE(window.Timer1->isActive());
        EXPECT_FALSE(GLView->surface()->isExposed());
        for (int i = 0; i < 3; ++i)
            GLView->RenderFrame();
        QTest::qWait(100); // the timer's own frames
        GLView->Resize(0, 0);
        EXPECT_EQ(GLView->viewportWidth(), 1);
    }
    EXPECT_EQ(GLView, nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
