#pragma once

class QWidget;
class UserDialogs;

// The 3D view of the cube. Not ready until its drawing context is set up.
class TOpenGL
{
public:
    TOpenGL(QWidget* wnd, int width, int height, UserDialogs& dialogs);
    virtual ~TOpenGL();
    TOpenGL(const TOpenGL&) = delete;
    TOpenGL& operator=(const TOpenGL&) = delete;

    bool Ready() const { return FReady; }
    void Resize(int width, int height);
    void RenderFrame();

private:
    bool FReady = false;
    int FWidth = 0;
    int FHeight = 0;
};

// The single 3D view; null until the main window creates it.
extern TOpenGL* GLView;
