#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class FrameStrip;
class QProgressBar;

// The song under the frame strip: its waveform as a peak envelope, its beats as ticks and,
// while playing, the play head, all on the strip's own time axis and scrolled with it, so at
// any x the frame above is the one shown while the sound is at the time below. A click
// chooses the frame at the time clicked.
class SoundLane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LaneHeight = 56;

    explicit SoundLane(const FrameStrip& strip, QWidget* parent = nullptr);

    // The envelope: the loudest sample (0..1) of each 1 / perSecond of the sound.
    void setEnvelope(std::vector<float> peaks, double perSecond);
    // While the envelope is being computed: 0..100; nothing once it is there or given up.
    void setProgress(std::optional<int> percent);
    void setBeats(std::vector<double> beatsMs);
    // The tempo written at the lane's top left ("128.0 BPM", or why there is none); empty for
    // nothing.
    void setTempoText(const QString& text);
    QString tempoText() const { return m_tempoText; }
    // The time the play head stands at, or nothing when not playing.
    void setPlayHead(std::optional<double> ms);
    // Everything cleared, for a window without a sound.
    void clear();

    bool hasEnvelope() const { return !m_peaks.empty(); }
    // The time of the last click on the lane, nothing since it was cleared.
    std::optional<double> lastClickMs() const { return m_lastClickMs; }
    // Where a time is drawn, in the lane's coordinates; the song past the animation's end
    // goes on at its last frame's scale.
    double xAtMs(double ms) const;
    // The time under a point of the lane.
    double msAtX(double x) const;

    QSize sizeHint() const override;

signals:
    void frameChosen(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The strip's viewport's left edge in this lane's coordinates, minus its scroll.
    int originX() const;
    float peakBetween(double fromMs, double toMs) const;
    double msPerPxPastEnd() const;

    const FrameStrip& m_strip;
    std::vector<float> m_peaks;
    double m_perSecond = 0;
    std::vector<double> m_beatsMs;
    std::optional<double> m_playHeadMs;
    std::optional<double> m_lastClickMs;
    QString m_tempoText;
    QProgressBar* m_progress = nullptr;
};

// The play head over the frame strip: a line at a time into the animation, drawn over the
// strip's thumbnails and letting every click through to them.
class StripPlayHead : public QWidget
{
    Q_OBJECT
public:
    explicit StripPlayHead(FrameStrip& strip);
    void setPlayHead(std::optional<double> ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const FrameStrip& m_strip;
    std::optional<double> m_ms;
};
