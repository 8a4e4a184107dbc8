// Reading the animation's song through once, in the analysis job's thread: the peak envelope
// the lane draws and the beats.
#include "SoundAnalysisJob.h"

#include "AudioLibrary.h"

#include <QFile>

#include <algorithm>
#include <cmath>

using namespace AudioLib;

namespace {

// Envelope resolution: fine enough for the closest zoom of the lane, small enough to keep
// (an hour is 360,000 floats).
constexpr double PeaksPerSecond = 100;
constexpr VA_DWORD ChunkBytes = 64 * 1024;

} // namespace

SoundAnalysis analyseSoundFile(const QString& path, const std::function<void(int)>& progress,
                               const std::atomic<bool>& cancel)
{
    SoundAnalysis result;
    const auto fail = [&result] {
        result = {};
        result.error = QStringLiteral("The sound cannot be read.");
        return result;
    };
    if (!AudioLibHandle || !HasSoundLaneCalls())
        return fail();
    const QByteArray file = QFile::encodeName(path);
    const VA_HSTREAM stream =
        BASS_StreamCreateFile(0, file.constData(), 0, 0, VELLMOOR_AUDIO_STREAM_DECODE);
    if (stream == 0)
        return fail();
    VA_CHANNELINFO info{};
    const VA_QWORD lengthBytes = BASS_ChannelGetLength(stream, VELLMOOR_AUDIO_POS_BYTE);
    if (!BASS_ChannelGetInfo(stream, &info) || info.freq == 0 || info.chans == 0 ||
        lengthBytes == VELLMOOR_AUDIO_QWORD_ERROR) {
        BASS_StreamFree(stream);
        return fail();
    }
    const double totalFrames = static_cast<double>(lengthBytes) / (info.chans * 2.0);
    const double framesPerPeak = info.freq / PeaksPerSecond;
    result.peaksPerSecond = PeaksPerSecond;
    std::vector<float> buffer(ChunkBytes / sizeof(float));
    std::int64_t frame = 0;
    float peak = 0;
    double nextPeakAt = framesPerPeak;
    while (!cancel.load()) {
        const VA_DWORD got = BASS_ChannelGetData(stream, buffer.data(),
                                                 ChunkBytes | VELLMOOR_AUDIO_DATA_FLOAT);
        if (got == 0 || got == VELLMOOR_AUDIO_ERROR)
            break;
        const std::size_t samples = got / sizeof(float);
        for (std::size_t i = 0; i + info.chans <= samples; i += info.chans) {
            for (std::size_t c = 0; c < info.chans; ++c)
                peak = std::max(peak, std::abs(buffer[i + c]));
            if (static_cast<double>(++frame) >= nextPeakAt) {
                result.peaks.push_back(std::min(peak, 1.0f));
                peak = 0;
                nextPeakAt += framesPerPeak;
            }
        }
        if (totalFrames > 0)
            progress(static_cast<int>(std::min(99.0, 100.0 * static_cast<double>(frame) / totalFrames)));
    }
    if (peak > 0)
        result.peaks.push_back(std::min(peak, 1.0f));
    BASS_StreamFree(stream);
    progress(100);
    return result;
}
