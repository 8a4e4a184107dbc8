#include "TOpenGL.h"

#include "CubeModel.h"
#include "FirstFrame.h"
#include "GLSurfaceWindow.h"
#include "RotationState.h"
#include "Scene.h"
#include "UserDialogs.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

TOpenGL* GLView = nullptr;
unsigned int CubeList = 0;

namespace {

std::vector<std::function<void()>>& firstFrameWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

bool firstFrameDone = false;

void runFirstFrameWork()
{
    firstFrameDone = true;
    // Taken out first: the work may ask for more, or run an event loop of its own.
    for (auto& work : std::exchange(firstFrameWork(), {}))
        work();
}

} // namespace

void afterFirstFrame(std::function<void()> work)
{
    if (firstFrameDone) {
        QTimer::singleShot(0, qApp, std::move(work));
        return;
    }
    if (firstFrameWork().empty()) {
        // Asked before the view exists, so decided once the event loop runs: a view that
        // cannot draw will never bring a first frame.
        QTimer::singleShot(0, qApp, [] {
            if (!firstFrameDone && (!GLView || !GLView->Ready()))
                runFirstFrameWork();
        });
        QTimer::singleShot(FirstFrameGiveUpMs, qApp, runFirstFrameWork);
    }
    firstFrameWork().push_back(std::move(work));
}

namespace {

// RGBA, 24 colour bits with 8 alpha, only 8 depth bits, double-buffered, and a compatibility
// profile because the scene uses fixed-function lighting, display lists and GLU.
QSurfaceFormat viewFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(8);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    // Frames come from a 30 ms timer on the user-interface thread; waiting for the vertical
    // retrace there would stall every other handler.
    format.setSwapInterval(0);
    return format;
}

// The offscreen platform hands out GL contexts (through GLX when an X display happens to be
// around) that draw into a hidden stand-in window: nothing would ever be seen, and every
// timer tick would still pay for a frame. There the view is treated as having no OpenGL.
bool CanShowSurface()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

} // namespace

TOpenGL::TOpenGL(QWidget* wnd, int width, int height, UserDialogs& dialogs)
    : FWnd(wnd), FWidth(width), FHeight(height), FOnRender(RenderCubes)
{
    if (SetupContext()) {
        FReady = true;
        Resize(FWidth, FHeight);
        InitScene();
    } else {
        // The panel shows why it stays empty; a half-made surface must not cover it.
        if (FContainer)
            FContainer->hide();
        dialogs.showMessage(wnd, QStringLiteral("Information:"),
                            QStringLiteral("Sorry, No OpenGL."), MessageIcon::Information);
    }
}

TOpenGL::~TOpenGL()
{
    ReleaseContext();
}

bool TOpenGL::SetupContext()
{
    if (!FWnd)
        return false;
    const QSurfaceFormat format = viewFormat();
    FDC = new GLSurfaceWindow(FWnd);
    FDC->setFormat(format);
    FContainer = QWidget::createWindowContainer(FDC, FWnd);
    FContainer->setObjectName(QStringLiteral("GLViewContainer"));
    FDC->setContainer(FContainer);
    auto* fill = new QVBoxLayout(FWnd);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(FContainer);

    FDC->create();
    if (!FDC->handle() || !CanShowSurface())
        return false;
    FRC = new QOpenGLContext;
    FRC->setFormat(format);
    // A context without the fixed-function pipeline could not draw this scene.
    if (!FRC->create() || FRC->isOpenGLES() ||
        (FRC->format().profile() == QSurfaceFormat::CoreProfile))
        return false;
    return FRC->makeCurrent(FDC);
}

bool TOpenGL::MakeCurrentIfNeeded()
{
    // Nothing else in the program draws with GL, so this normally finds the context still
    // current; it only guards against Qt having released it behind our back.
    return QOpenGLContext::currentContext() == FRC || (FDC && FRC->makeCurrent(FDC));
}

void TOpenGL::Resize(int width, int height)
{
    if (!FReady)
        return;
    const ViewportSize size = ClampedViewport(width, height);
    FWidth = size.width;
    FHeight = size.height;
    if (!MakeCurrentIfNeeded())
        return;
    const qreal ratio = FDC ? FDC->devicePixelRatio() : 1.0;
    glViewport(0, 0, qMax(1, qRound(FWidth * ratio)), qMax(1, qRound(FHeight * ratio)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(FieldOfViewY, size.aspect(), NearPlane, FarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void TOpenGL::InitScene()
{
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glLightfv(GL_LIGHT0, GL_POSITION, LightPosition);
    CubeList = glGenLists(1);
    glNewList(CubeList, GL_COMPILE);
    DrawUnitCube();
    glEndList();
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
}

void TOpenGL::RenderFrame()
{
    if (!FReady || !FOnRender)
        return;
    // Before the surface is mapped there is nothing to show, and swapping would be undefined.
    if (!FDC || !FDC->isExposed() || !MakeCurrentIfNeeded())
        return;
    FOnRender();
    FRC->swapBuffers(FDC.data());
    // The work waiting for the first frame runs from the event loop, never inside a frame
    // (it may ask a question).
    if (!firstFrameDone) {
        firstFrameDone = true;
        QTimer::singleShot(0, qApp, runFirstFrameWork);
    }
}

void TOpenGL::ReleaseContext()
{
    if (FReady && MakeCurrentIfNeeded())
        glDeleteLists(CubeList, 1);
    if (FRC) {
        if (QOpenGLContext::currentContext() == FRC)
            FRC->doneCurrent();
        delete FRC;
        FRC = nullptr;
    }
    // The container owns the surface window.
    delete FContainer.data();
    FDC = nullptr;
}

void DrawUnitCube()
{
    struct Face
    {
        GLfloat normal[3];
        GLfloat vertices[4][3];
    };
    static constexpr Face faces[6] = {
        {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
        {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
        {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
        {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
        {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
    };
    static constexpr GLfloat texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        glNormal3f(face.normal[0], face.normal[1], face.normal[2]);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(texCoords[i][0], texCoords[i][1]);
            glVertex3f(face.vertices[i][0], face.vertices[i][1], face.vertices[i][2]);
        }
    }
    glEnd();
}

void RenderCubes()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(EyePosition.x, EyePosition.y, EyePosition.z, LookAtCentre.x, LookAtCentre.y,
              LookAtCentre.z, UpVector.x, UpVector.y, UpVector.z);
    RotationCall turns[2];
    const int count = RotationCalls(RotationMode, SceneTickSource(), RotAngleX, RotAngleY, turns);
    for (int i = 0; i < count; ++i)
        glRotatef(turns[i].angle, turns[i].x, turns[i].y, turns[i].z);
    for (int a = 0; a < CubeEdge; ++a) {
        for (int b = 0; b < CubeEdge; ++b) {
            for (int c = 0; c < CubeEdge; ++c) {
                glPushMatrix();
                const Vec3 at = LoopTranslation(a, b, c);
                glTranslatef(at.x, at.y, at.z);
                const Color4 color = LedColor(ViewCube[LoopLedIndex(a, b, c)]);
                glColor4f(color.r, color.g, color.b, color.a);
                glCallList(CubeList);
                glPopMatrix();
            }
        }
    }
    glFlush();
}
