#pragma once

#include <QWidget>

class QPainter;

// A plain drawing surface: the owner paints it from its `paint` signal, as the original
// form toolkit's paint box does, and hears mouse releases with their button and position.
class PaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit PaintBox(QWidget* parent = nullptr);

signals:
    void paint(QPainter& painter);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
