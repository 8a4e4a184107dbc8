#pragma once

#include "GLSurfaceWindow.h"

#include <QPointer>
#include <QWidget>

class QOpenGLContext;
class UserDialogs;

// The 3D view of the cube: a native GL surface filling the given panel, with a compatibility
// context that stays current on the user-interface thread for the view's whole life.
// Whether it is usable is decided once, here in the constructor; without OpenGL it tells
// the user and then ignores every call.
class TOpenGL
{
public:
    using RenderProc = void (*)();

    TOpenGL(QWidget* wnd, int width, int height, UserDialogs& dialogs);
    virtual ~TOpenGL(); // Destroy
    TOpenGL(const TOpenGL&) = delete;
    TOpenGL& operator=(const TOpenGL&) = delete;

    bool Ready() const { return FReady; }
    void Resize(int width, int height);
    void RenderFrame();

    int viewportWidth() const { return FWidth; }
    int viewportHeight() const { return FHeight; }
    // The surface and context, for tests that read back what a frame drew.
    GLSurfaceWindow* surface() const { return FDC; }
    QOpenGLContext* context() const { return FRC; }

private:
    bool SetupContext();
    void InitScene();
    void ReleaseContext();
    bool MakeCurrentIfNeeded();

    QPointer<GLSurfaceWindow> FDC; // the drawing surface, owned by FContainer
    QOpenGLContext* FRC = nullptr;
    QPointer<QWidget> FWnd;
    bool FReady = false;
    int FWidth = 0;
    int FHeight = 0;
    RenderProc FOnRender = nullptr;
    QPointer<QWidget> FContainer; // holds FDC inside FWnd
};

// The single 3D view; null until the main window creates it.
extern TOpenGL* GLView;

// The display list of one unit cube, made by the view's set-up.
extern unsigned int CubeList;

// One frame of the scene: ViewCube drawn as 512 translucent cubes, turned as RotationMode
// says. Needs the view's context current.
void RenderCubes();
// The 24 vertices of the unit cube; called once, while CubeList is compiled.
void DrawUnitCube();
