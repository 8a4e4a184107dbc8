#include "LayerSong.h"

#include "AudioLibrary.h"

using namespace AudioLib;

LayerSong::~LayerSong()
{
    close();
}

QString LayerSong::unavailableReason()
{
    if (!AudioLibHandle)
        return QStringLiteral("No sound: the audio layer is not installed.");
    return QStringLiteral("No sound: the audio layer is too old for a sound lane.");
}

bool LayerSong::open(const QString&)
{
    close();
    return false;
}

void LayerSong::close()
{
    stop();
    m_stream = 0;
    m_lengthSeconds = 0;
}

bool LayerSong::play(double)
{
    return false;
}

void LayerSong::stop()
{
    m_playing = false;
}

std::optional<double> LayerSong::heardSeconds() const
{
    return std::nullopt;
}
