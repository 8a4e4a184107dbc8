#pragma once

#include "SoundClock.h"

#include <QString>

#include <atomic>
#include <cstdint>

// The animation's song played through the audio layer: one stream, played from any time,
// its heard position read for the playback clock.
class LayerSong : public HeardSound
{
public:
    LayerSong() = default;
    ~LayerSong() override;
    LayerSong(const LayerSong&) = delete;
    LayerSong& operator=(const LayerSong&) = delete;

    // Why no song can be played here, or empty when one can: the layer is missing, lacks
    // the calls a sound lane needs, or has not been started.
    static QString unavailableReason();

    // Opens `path` for playing, closing what was open; false when the layer cannot read it.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_stream != 0; }
    double lengthSeconds() const { return m_lengthSeconds; }

    // Plays from `fromSeconds`; false (and silent) when that lies at or past the end.
    bool play(double fromSeconds);
    void stop();

    std::optional<double> heardSeconds() const override;

private:
    // Read by the frame clock's thread (heardSeconds) while the window starts a pass.
    std::atomic<std::uint32_t> m_stream{0};
    double m_lengthSeconds = 0;
    std::atomic<bool> m_playing{false};
};
