/*
 * Wraps a single stream handle of the audio library. open() replaces whatever was open and keeps
 * the new stream only when its length comes out as a positive number of seconds. play() seeks and
 * starts that stream, and heardSeconds() turns its byte position back into seconds. A handle of 0
 * stands for nothing open.
 */
#include "LayerSong.h"

#include "AudioLibrary.h"

#include <QFile>

using namespace AudioLib;

LayerSong::~LayerSong()
{
    close();
}

QString LayerSong::unavailableReason()
{
    if (!AudioLibHandle)
        return QStringLiteral("No sound: the audio layer is not installed.");
    if (!HasSoundLaneCalls())
        return QStringLiteral("No sound: the audio layer is too old for a sound lane.");
    return {};
}

bool LayerSong::open(const QString& path)
{
    close();
    if (!unavailableReason().isEmpty())
        return false;
    const QByteArray file = QFile::encodeName(path);
    const VA_HSTREAM stream = BASS_StreamCreateFile(0, file.constData(), 0, 0, 0);
    if (stream == 0)
        return false;
    const VA_QWORD length = BASS_ChannelGetLength(stream, VELLMOOR_AUDIO_POS_BYTE);
    const double seconds =
        length == VELLMOOR_AUDIO_QWORD_ERROR ? -1 : BASS_ChannelBytes2Seconds(stream, length);
    // Written as a negation so that a NaN length is refused along with 0 and the -1 of a failed
    // query. The stream is freed here because m_stream does not hold it yet, so close() could not
    // reach it.
    if (!(seconds > 0)) {
        BASS_StreamFree(stream);
        return false;
    }
    m_stream = stream;
    m_lengthSeconds = seconds;
    return true;
}

void LayerSong::close()
{
    // Has to come first, since stop() needs the handle that is zeroed below.
    stop();
    if (m_stream != 0 && AudioLibHandle)
        BASS_StreamFree(m_stream);
    m_stream = 0;
    m_lengthSeconds = 0;
}

bool LayerSong::play(double fromSeconds)
{
    if (m_stream == 0)
        return false;
    const VA_QWORD at = BASS_ChannelSeconds2Bytes(m_stream, fromSeconds < 0 ? 0 : fromSeconds);
    // Seeking works playing or stopped, so a loop's restart needs no stop first.
    if (at == VELLMOOR_AUDIO_QWORD_ERROR ||
        !BASS_ChannelSetPosition(m_stream, at, VELLMOOR_AUDIO_POS_BYTE) ||
        !BASS_ChannelPlay(m_stream, 0)) {
        stop();
        return false;
    }
    m_playing = true;
    return true;
}

void LayerSong::stop()
{
    if (m_playing && m_stream != 0 && AudioLibHandle)
        BASS_ChannelStop(m_stream);
    m_playing = false;
}

std::optional<double> LayerSong::heardSeconds() const
{
    if (!m_playing || m_stream == 0)
        return std::nullopt;
    const VA_QWORD at = BASS_ChannelGetPosition(m_stream, VELLMOOR_AUDIO_POS_BYTE);
    if (at == VELLMOOR_AUDIO_QWORD_ERROR)
        return std::nullopt;
    // An ended stream holds its position at its length (which is exact by then, also for an
    // mp3 without an Info header).
    const VA_QWORD length = BASS_ChannelGetLength(m_stream, VELLMOOR_AUDIO_POS_BYTE);
    // m_playing stays true when the song runs out by itself, so this test is what makes an ended
    // stream report nothing.
    if (length != VELLMOOR_AUDIO_QWORD_ERROR && at >= length)
        return std::nullopt;
    return BASS_ChannelBytes2Seconds(m_stream, at);
}
