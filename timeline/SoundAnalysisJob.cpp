/*
 * Runs the given work on a std::thread and hands its reports to this object's thread as queued
 * calls. The cancel flag is tested before queuing and again on delivery, since a call may already
 * be waiting when cancel() comes.
 */
#include "SoundAnalysisJob.h"

#include <QMetaObject>

#include <memory>

SoundAnalysisJob::SoundAnalysisJob(Work work, QObject* parent) : QObject(parent)
{
    m_thread = std::thread([this, work = std::move(work)] {
        int last = -1;
        const auto report = [this, &last](int percent) {
            if (percent == last || m_cancel.load())
                return;
            last = percent;
            // Queued with this job as the context: dropped once the job is gone.
            QMetaObject::invokeMethod(
                this, [this, percent] { if (!cancelled()) emit progress(percent); },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<SoundAnalysis>(work(report, m_cancel));
        if (m_cancel.load())
            return;
        QMetaObject::invokeMethod(
            this, [this, result] { if (!cancelled()) emit finished(*result); },
            Qt::QueuedConnection);
    });
}

SoundAnalysisJob::~SoundAnalysisJob()
{
    cancel();
    // The thread uses this object and its flag, so it must end before they are destroyed.
    if (m_thread.joinable())
        m_thread.join();
}

void SoundAnalysisJob::cancel()
{
    m_cancel.store(true);
}
