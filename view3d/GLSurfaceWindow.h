#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

// The native window the view draws into. It sits in a window container inside the panel
// and covers it, so it receives the mouse itself; it hands every press, move and release on
// to the panel in the panel's coordinates, where the main window's handlers listen.
class GLSurfaceWindow : public QWindow
{
    Q_OBJECT
public:
    explicit GLSurfaceWindow(QWidget* mouseTarget);

    void setContainer(QWidget* container) { m_container = container; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forward(QMouseEvent* event);

    QPointer<QWidget> m_mouseTarget;
    QPointer<QWidget> m_container;
};
