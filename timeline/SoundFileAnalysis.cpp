// Reading the animation's song through once, in the analysis job's thread: the peak envelope
// the lane draws and the beats, from one decode.
#include "SoundAnalysis.h"
#include "SoundAnalysisJob.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Envelope resolution: fine enough for the closest zoom of the lane, small enough to keep
// (an hour is 360,000 floats).
constexpr double PeakBlockSeconds = 0.01;

} // namespace

SoundAnalysis analyseSoundFile(const QString& path, const std::function<void(int)>& progress,
                               const std::atomic<bool>& cancel)
{
    namespace beats = vellmoor::beats;
    beats::DecodeControl control;
    control.cancel = &cancel;
    control.progress = [&progress](double done) {
        progress(static_cast<int>(std::clamp(done, 0.0, 1.0) * 100));
    };
    const beats::SoundAnalysis read =
        beats::analyseSound(QFile::encodeName(path).toStdString(), PeakBlockSeconds, control);
    SoundAnalysis result;
    if (read.status != beats::DecodeStatus::Ok || read.rate <= 0 || read.peakBlock == 0) {
        result.error = QStringLiteral("The sound cannot be read.");
        return result;
    }
    result.peaksPerSecond = static_cast<double>(read.rate) / static_cast<double>(read.peakBlock);
    result.peaks.reserve(read.peaks.size());
    for (const beats::PeakPair& p : read.peaks)
        result.peaks.push_back(std::min(1.0f, std::max(std::abs(p.min), std::abs(p.max))));
    result.confident = read.beats.confident;
    result.bpm = read.beats.bpm;
    result.beatsMs = read.beats.beatsMs;
    return result;
}
