#pragma once

// A beat light beside a live tempo: on for a while from each beat. A window shows the newest
// sound it has; when it was held up (a busy machine), that sound may be well past a beat, so
// the light counts from when the beat is first shown, not from the beat itself, and no beat
// goes unseen. Times are the sound's own (ms of sound taken in).
namespace effects {

class BeatLight
{
public:
    explicit BeatLight(double onMs) : m_onMs(onMs) {}

    // A beat in the sound about to be shown.
    void beat() { m_pending = true; }
    // Whether the light is on while the sound up to `shownMs` is shown.
    bool show(double shownMs)
    {
        if (m_pending) {
            m_untilMs = shownMs + m_onMs;
            m_pending = false;
        }
        return shownMs < m_untilMs;
    }
    // Off, for sound whose time starts again.
    void reset()
    {
        m_pending = false;
        m_untilMs = 0;
    }

private:
    double m_onMs;
    bool m_pending = false;
    double m_untilMs = 0;
};

} // namespace effects
