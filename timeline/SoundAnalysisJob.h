#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// What the animation window knows of its song once the sound has been read through.
struct SoundAnalysis
{
    std::vector<float> peaks; // the loudest sample (0..1) of each 1 / peaksPerSecond
    double peaksPerSecond = 0;
    bool confident = false; // whether the song has a tempo; without one, no beats
    double bpm = 0;
    std::vector<double> beatsMs;
    QString error; // why the sound could not be read; then nothing else is set
};

// Reads a song through in a thread of its own, so a long file never holds up the window.
// Progress and the result arrive as queued signals on the thread that made the job; a job
// cancelled or destroyed first delivers nothing more.
class SoundAnalysisJob : public QObject
{
    Q_OBJECT
public:
    // The work reports progress in percent and returns early (with anything) once `cancel`
    // is set.
    using Work = std::function<SoundAnalysis(const std::function<void(int)>& progress,
                                             const std::atomic<bool>& cancel)>;

    // Starts at once.
    explicit SoundAnalysisJob(Work work, QObject* parent = nullptr);
    // Cancels and waits for the thread, which the work leaves promptly.
    ~SoundAnalysisJob() override;

    void cancel();
    bool cancelled() const { return m_cancel.load(); }

signals:
    void progress(int percent);
    void finished(const SoundAnalysis& result);

private:
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
