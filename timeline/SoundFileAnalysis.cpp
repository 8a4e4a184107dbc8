#include "SoundAnalysisJob.h"

SoundAnalysis analyseSoundFile(const QString&, const std::function<void(int)>&,
                               const std::atomic<bool>&)
{
    SoundAnalysis none;
    none.error = QStringLiteral("The sound cannot be read.");
    return none;
}
