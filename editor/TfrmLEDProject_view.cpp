// The main window's side of the 3D view: creating it, keeping its size, the rotation menu
// and mouse rotation.
#include "TfrmLEDProject.h"

#include "HandlerGuard.h"
#include "Panel.h"
#include "TOpenGL.h"

#include <QAction>

void TfrmLEDProject::createGLView()
{
    GLView = new TOpenGL(OpenGLPanel, OpenGLPanel->width(), OpenGLPanel->height(), m_dialogs);
}

void TfrmLEDProject::wireViewHandlers()
{
    using T = TfrmLEDProject;
    connectHandler(OpenGLPanel, &Panel::resized, this, &T::OpenGLPanelResize);
    connectHandler(OpenGLPanel, &Panel::mousePressed, this, &T::OpenGLPanelMouseDown);
    connectHandler(OpenGLPanel, &Panel::mouseMoved, this, &T::OpenGLPanelMouseMove);
    connectHandler(OpenGLPanel, &Panel::mouseReleased, this, &T::OpenGLPanelMouseUp);
    for (QAction* item : {OpenGL1, OpenGL2, OpenGL3, OpenGL4})
        connect(item, &QAction::triggered, this,
                [this, item] { runGuarded([&] { ButtonOglSetsClick(item); }); });
}

void TfrmLEDProject::OpenGLPanelResize()
{
    if (GLView)
        GLView->Resize(OpenGLPanel->width(), OpenGLPanel->height());
}

void TfrmLEDProject::OpenGLPanelMouseDown() {}

void TfrmLEDProject::OpenGLPanelMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int, int) {}

void TfrmLEDProject::OpenGLPanelMouseUp() {}

void TfrmLEDProject::ButtonOglSetsClick(QObject*) {}
