// The main window's side of the 3D view: creating it, keeping its size, the rotation menu
// and mouse rotation.
#include "TfrmLEDProject.h"

#include "HandlerGuard.h"
#include "Panel.h"
#include "RotationState.h"
#include "TOpenGL.h"

#include <QAction>
#include <QMenu>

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
        connect(item, &QAction::triggered, this, [this, item](bool checked) {
            // A checkable action has already flipped its own mark when this arrives; the
            // marks belong to ButtonOglSetsClick alone, so take the flip back first.
            item->setChecked(!checked);
            runGuarded([&] { ButtonOglSetsClick(item); });
        });
}

void TfrmLEDProject::OpenGLPanelResize()
{
    if (GLView)
        GLView->Resize(OpenGLPanel->width(), OpenGLPanel->height());
}

void TfrmLEDProject::OpenGLPanelMouseDown()
{
}

void TfrmLEDProject::OpenGLPanelMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                          int x, int y)
{
    MouseRotationMove(buttons, modifiers, x, y);
}

void TfrmLEDProject::OpenGLPanelMouseUp()
{
}

void TfrmLEDProject::ButtonOglSetsClick(QObject* sender)
{
    const auto* chosen = qobject_cast<QAction*>(sender);
    if (!chosen)
        return;
    const int tag = chosen->data().toInt();
    const auto mode = RotationModeForTag(tag);
    if (!mode)
        return;
    RotationMode = *mode;
    // Matched by tag, not by identity: every item carrying the chosen tag gets the mark.
    for (QAction* item : Optionen1->actions())
        item->setChecked(item->data().toInt() == tag);
}
