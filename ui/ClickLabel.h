#pragma once

#include <QLabel>
#include <QMouseEvent>

// A label that reports a click (a left-button release inside it), with the position.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked(int x, int y);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton && rect().contains(p))
            emit clicked(p.x(), p.y());
        QLabel::mouseReleaseEvent(event);
    }
};
