#pragma once

#include "PlaybackPacer.h"

#include <QObject>
#include <QTimer>

#include <memory>

// Plays frames by their durations: asks for each frame to be shown when the pacer says it is
// due, with one precise single-shot timer per frame. Frames a late timer has passed over are
// skipped, so the animation keeps to the clock.
class FramePlayer : public QObject
{
    Q_OBJECT
public:
    explicit FramePlayer(const PlaybackClock& clock, QObject* parent = nullptr);
    ~FramePlayer() override;

    bool playing() const { return m_pacer != nullptr; }
    // Shows `startIndex` at once (through showFrame) and the rest as they fall due. Throws
    // std::invalid_argument as PlaybackPacer does.
    void start(std::vector<std::uint16_t> durationsMs, int startIndex, bool loop);
    // Stops where it is; the frame showing stays. Emits nothing.
    void stop();
    // Whether the frames start over after the pass playing now; see PlaybackPacer::setLoop.
    void setLoop(bool loop);
    // The position of the frame showFrame announced last.
    const PlaybackPacer::Position& position() const { return m_position; }

signals:
    void showFrame(int frame);
    // After the last frame's time, without loop.
    void finished();

private:
    void tick();
    void scheduleNext();

    const PlaybackClock& m_clock;
    std::unique_ptr<PlaybackPacer> m_pacer;
    QTimer m_timer;
    PlaybackPacer::Position m_position{};
};
