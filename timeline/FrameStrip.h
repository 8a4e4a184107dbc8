#pragma once

#include "StripGeometry.h"
#include "StripOverview.h"
#include "TimeAxis.h"

#include <QAbstractScrollArea>

#include <algorithm>
#include <vector>

class FrameSelection;
class Sequence;
class StripRuler;
class QTimer;

// The animation as a horizontal strip of thumbnails. Only the slots in view are drawn, so a
// strip of a hundred thousand frames scrolls as easily as one of ten. It shows the selection
// and reports what the mouse does; the window decides what that means for the animation.
class FrameStrip : public QAbstractScrollArea
{
    Q_OBJECT
public:
    FrameStrip(const Sequence& sequence, const FrameSelection& selection,
               QWidget* parent = nullptr);

    // After any change of the sequence: scroll range, the selected frame brought into view,
    // and a repaint.
    void refresh();
    // The frame under a point of the viewport, or -1.
    int frameAt(QPoint viewportPoint) const;
    // A frame's slot in viewport coordinates (it may lie outside the view).
    QRect slotRect(int frame) const;

    // 1 (the thumbnails' own size) .. StripGeometry::MaxZoom; 0 in the overview. The frame
    // in the middle of the view stays there. Zoom changes the strip's slots, never the
    // strip's size: a window keeps its size, and thumbnails taller than the strip scroll.
    int zoom() const { return m_scale >= 1 ? static_cast<int>(m_scale) : 0; }
    void setZoom(int zoom);
    // The slots' scale against zoom 1, below 1 in the overview (StripOverview.h).
    double scale() const { return m_scale; }
    void setScale(double scale);
    void zoomIn();
    void zoomOut();
    // The whole animation in view (at zoom 1 when it fits there already).
    void zoomToFit();
    double fitScale() const;
    bool canZoomIn() const { return m_scale < StripGeometry::MaxZoom; }
    bool canZoomOut() const { return m_scale > fitScale(); }

    // The song's beats, for the ruler's bars; none for a ruler in seconds.
    void setBeats(std::vector<double> beatsMs);
    const std::vector<double>& beats() const { return m_beatsMs; }
    static constexpr int BeatsPerBar = 4;
    StripRuler* ruler() const { return m_ruler; }

    QSize sizeHint() const override;

    // Frames as wide as they last at `pxPerSecond` (0: every slot of one width).
    void setTimeScale(double pxPerSecond);
    double timeScale() const { return m_pxPerSecond; }
    // Where frames and time sit along the whole strip, on either layout, as of the last
    // refresh; the sound lane draws on it.
    const TimeAxis& axis() const { return m_axis; }
    int scrollX() const;

    // Ends a drag under way without a drop; false when there was none.
    bool cancelDrag();
    bool dragging() const { return m_dragging; }

    const Sequence& sequence() const { return m_sequence; }
    const FrameSelection& selection() const { return m_selection; }
    // Steps the scrolling of a drag near an edge, as its timer does (public so that a
    // test can step it without waiting).
    void autoScrollStep();
    QTimer* autoScrollTimer() const { return m_autoScroll; }
    // Screen readers see the strip as a list of frames (StripAccessible.cpp).
    static void installAccessibility();

signals:
    // A plain click on a frame, or an arrow key moving off the selected one.
    void frameChosen(int frame);
    // Shift+click or Shift with an arrow, Home or End: the range up to `frame`.
    void frameExtended(int frame);
    // Ctrl+click, or Ctrl+Space on the current frame: `frame` in or out of the selection.
    void frameToggled(int frame);
    // The selection dragged to the gap before frame `gap` (count() for the end); `copy`
    // when Ctrl was held as it was dropped.
    void selectionDropped(int gap, bool copy);
    // A right-click, after the frame under it was made part of the selection.
    void menuWanted(QPoint globalPos);
    void zoomChanged(int zoom);
    // After a refresh or a scroll: whatever is drawn along the strip redraws.
    void laidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollRange();
    void bringIntoView(int frame);
    void drawSlot(QPainter& painter, int frame, const QRect& slot) const;
    int gapAt(QPoint viewportPoint) const;
    // Where the gap before frame `gap` lies along the whole strip.
    int gapX(int gap) const;

    void updateAxis();
    // Slots on m_axis rather than the fixed grid: a time scale, or the overview.
    bool onAxis() const { return m_pxPerSecond > 0 || m_scale < 1; }
    // The thumbnails' own zoom, 1 in the overview.
    int thumbZoom() const { return std::max(1, zoom()); }
    int topY() const;
    void paintOverview(QPainter& painter);
    void updateVerticalRange();
    void updateAutoScroll(QPoint viewportPoint);
    void drawNarrowSlot(QPainter& painter, int frame, const QRect& slot) const;
    // After a refresh: a screen reader hears the new current frame, and items far from the
    // view are let go.
    void accessibleRefresh();

    const Sequence& m_sequence;
    const FrameSelection& m_selection;
    double m_scale = 1;
    // Zoomed to fit: a resize or a new length fits the whole again.
    bool m_fitted = false;
    StripOverview::Summary m_summary;
    bool m_summaryDirty = true;
    std::vector<double> m_beatsMs;
    StripRuler* m_ruler = nullptr;
    // While a drag is near an edge: -1 or 1 for the way the strip scrolls, 0 for none.
    QTimer* m_autoScroll = nullptr;
    int m_autoScrollWay = 0;
    int m_autoScrollSpeed = 0;
    QPoint m_lastDragPos;
    // A press on a frame of a larger selection: a drag moves them all, a release without
    // one selects that frame alone.
    int m_pressedFrame = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_dropGap = -1;
    double m_pxPerSecond = 0;
    TimeAxis m_axis;
    int m_announcedCount = -1;
    int m_announcedCurrent = -1;
};
