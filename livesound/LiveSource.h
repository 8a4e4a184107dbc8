#pragma once

// Live sound's side of the audio layer, without widgets: the inputs the sound server offers,
// one recording pulled block by block, and what went wrong with it.

#include <QString>

#include <cstdint>
#include <vector>

struct LiveInput
{
    QString name;
    bool monitor = false;        // the sound an output plays ("Monitor of ...")
    bool defaultInput = false;   // the server's default input
    bool defaultMonitor = false; // the monitor of the server's default output
};

class LiveSource
{
public:
    LiveSource() = default;
    ~LiveSource();
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    // Loads the audio layer when needed. Empty when it can record; otherwise why not, in a
    // sentence for a tooltip.
    static QString unavailableReason();
    // Asks the sound server afresh; empty when there is none (or it has no input).
    static std::vector<LiveInput> inputs();
    // One entry of the layer's list as the window shows it. The server's name is outside
    // text: cut to MaxNameLength characters, control characters (a line break) as spaces.
    static constexpr int MaxNameLength = 200;
    static LiveInput inputFrom(const char* name, std::uint32_t flags);
    // What the computer itself plays when the server offers it, else the default input,
    // else the first; -1 for an empty list.
    static int preferredInput(const std::vector<LiveInput>& inputs);

    // Records input `index` of the last list read, in the device's own rate and channels.
    // False with `error` set when it cannot.
    bool start(int index, QString& error);
    void stop();
    bool running() const { return m_handle != 0; }
    // True once the device went away while recording.
    bool gone() const;
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Appends what was captured since the last call (interleaved float); returns the frames.
    int pull(std::vector<float>& samples);

private:
    std::uint32_t m_handle = 0;
    int m_rate = 0;
    int m_channels = 0;
    std::vector<float> m_chunk;
};
