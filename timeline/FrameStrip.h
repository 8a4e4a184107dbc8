#pragma once

#include "TimeAxis.h"

#include <QAbstractScrollArea>

class Sequence;

// The animation as a horizontal strip of thumbnails. Only the slots in view are drawn, so a
// strip of a hundred thousand frames scrolls as easily as one of ten.
class FrameStrip : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit FrameStrip(const Sequence& sequence, QWidget* parent = nullptr);

    // After any change of the sequence: scroll range, the selected frame brought into view,
    // and a repaint.
    void refresh();
    // The frame under a point of the viewport, or -1.
    int frameAt(QPoint viewportPoint) const;
    // A frame's slot in viewport coordinates (it may lie outside the view).
    QRect slotRect(int frame) const;

    QSize sizeHint() const override;

    // Frames as wide as they last at `pxPerSecond` (0: every slot of one width).
    void setTimeScale(double pxPerSecond);
    double timeScale() const { return m_pxPerSecond; }
    // Where frames and time sit along the whole strip, on either layout, as of the last
    // refresh; the sound lane draws on it.
    const TimeAxis& axis() const { return m_axis; }
    int scrollX() const;

signals:
    // A click on a frame, or an arrow key moving off the selected one.
    void frameChosen(int frame);
    // After a refresh or a scroll: whatever is drawn along the strip redraws.
    void laidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollRange();
    void bringIntoView(int frame);
    void drawSlot(QPainter& painter, int frame, const QRect& slot) const;

    void updateAxis();
    void drawNarrowSlot(QPainter& painter, int frame, const QRect& slot) const;

    const Sequence& m_sequence;
    double m_pxPerSecond = 0;
    TimeAxis m_axis;
};
