#include "GLSurfaceWindow.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

GLSurfaceWindow::GLSurfaceWindow(QWidget* mouseTarget) : m_mouseTarget(mouseTarget)
{
    setSurfaceType(QSurface::OpenGLSurface);
}

void GLSurfaceWindow::mousePressEvent(QMouseEvent* event)
{
    forward(event);
}

void GLSurfaceWindow::mouseMoveEvent(QMouseEvent* event)
{
    forward(event);
}

void GLSurfaceWindow::mouseReleaseEvent(QMouseEvent* event)
{
    forward(event);
}

void GLSurfaceWindow::forward(QMouseEvent* event)
{
    event->accept();
    if (!m_mouseTarget)
        return;
    QPointF local = event->position();
    if (m_container)
        local = m_container->mapTo(m_mouseTarget.data(), local);
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(),
                     event->button(), event->buttons(), event->modifiers(),
                     event->pointingDevice());
    QCoreApplication::sendEvent(m_mouseTarget.data(), &copy);
}
