#pragma once

#include <QWidget>

class FrameStrip;

// The time ruler above the frame strip, on the strip's own axis and scrolled with it:
// seconds, or bars when the animation's song has beats. Clicks go nowhere; it only shows
// where in time the frames below lie.
class StripRuler : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RulerHeight = 18;

    explicit StripRuler(FrameStrip& strip);

    // The labels drawn by the last paint, left to right (for tests and screen readers).
    const QStringList& labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const FrameStrip& m_strip;
    QStringList m_labels;
};
