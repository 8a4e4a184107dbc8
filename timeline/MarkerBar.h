#pragma once

#include "Sequence.h"

#include <QWidget>

#include <optional>
#include <vector>

class FrameStrip;

// The animation's markers above the frame strip: a flag and the name at each marker's time,
// on the strip's own time axis and scrolled with it. A click selects a marker, a double click
// asks to rename it; what either does is the window's business.
class MarkerBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BarHeight = 18;

    explicit MarkerBar(const FrameStrip& strip, QWidget* parent = nullptr);

    void setMarkers(std::vector<Marker> markers);
    const std::vector<Marker>& markers() const { return m_markers; }
    std::optional<int> selected() const { return m_selected; }
    // Nothing, or an index into markers().
    void select(std::optional<int> index);
    // Where a marker's flag and name are drawn, in the bar's coordinates.
    QRect markerRect(int index) const;

    QSize sizeHint() const override;

signals:
    void markerClicked(int index);
    void markerDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int originX() const;
    int xOf(int index) const;
    std::optional<int> markerAtX(int x) const;
    void describe();

    const FrameStrip& m_strip;
    std::vector<Marker> m_markers;
    std::optional<int> m_selected;
};
