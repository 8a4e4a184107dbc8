// The timeline's copy kept against a crash: written in the background while the user works,
// at once when the program is told to end, offered again at the next start and restored with
// the name and the frame it had.
#include "TfrmTimeline.h"

#include "AppError.h"
#include "RecoveryStore.h"
#include "TfrmLEDProject.h"

#include <QFileInfo>
#include <QTimer>
#include <QUndoStack>

namespace {

const QString Caption = QStringLiteral("Animation");

} // namespace

void TfrmTimeline::attachRecovery(RecoveryStore* store, int intervalMs)
{
    // Finishes a write in progress: the store it writes through may go next.
    m_recoveryWriter.reset();
    m_recovery = store;
    if (store)
        m_recoveryWriter = std::make_unique<RecoveryWriter>(*store);
    m_autosaveTimer->stop();
    if (!store)
        return;
    m_autosaveTimer->setInterval(intervalMs);
    m_autosaveTimer->start();
}

RecoveryStore::Context TfrmTimeline::recoveryContext() const
{
    return {m_fileName, m_suggestedName, m_document.sequence().selected()};
}

void TfrmTimeline::autosave()
{
    if (!m_recovery)
        return;
    m_recoveryWriter->waitForIdle();
    takeRecoveryFailure();
    if (!modified() || (!m_recoveryDirty && m_recovery->hasOwnFile()))
        return;
    // Playback writes nothing into the animation; the copy catches up when it ends.
    if (playing())
        return;
    try {
        writeRecovery();
    } catch (const AppError& e) {
        reportRecoveryFailure(e.text());
    }
}

void TfrmTimeline::autosaveInBackground()
{
    if (!m_recovery)
        return;
    takeRecoveryFailure();
    if (!modified() || playing())
        return;
    if (!m_recoveryDirty && (m_recoveryWriter->busy() || m_recovery->hasOwnFile()))
        return;
    m_recoveryWriter->write(sequence(), recoveryContext());
    m_recoveryDirty = false;
}

void TfrmTimeline::takeRecoveryFailure()
{
    if (const std::optional<QString> reason = m_recoveryWriter->takeError())
        reportRecoveryFailure(*reason);
}

void TfrmTimeline::reportRecoveryFailure(const QString& reason)
{
    m_recoveryDirty = true;
    // Once a run: the next tries go on quietly, and a save still works as ever.
    if (!m_autosaveFailureShown)
        m_dialogs.showMessage(
            questionOwner(), Caption,
            QStringLiteral("The animation could not be kept for recovery: %1").arg(reason),
            MessageIcon::Warning);
    m_autosaveFailureShown = true;
}

void TfrmTimeline::writeRecovery()
{
    m_recoveryWriter->waitForIdle();
    m_recovery->save(sequence(), recoveryContext());
    m_recoveryDirty = false;
}

void TfrmTimeline::removeRecoveryCopy()
{
    m_recoveryWriter->remove();
}

void TfrmTimeline::programEnding()
{
    if (m_recovery && !modified())
        removeRecoveryCopy();
}

void TfrmTimeline::programSignalled()
{
    finishDurationEdit();
    if (playing())
        endPlayback();
    if (!m_recovery)
        return;
    if (!modified()) {
        removeRecoveryCopy();
        return;
    }
    try {
        writeRecovery();
    } catch (const AppError& e) {
        // A box would hold the ending program up; whoever sent the signal may read this.
        qWarning("vellmoor: the animation could not be kept for recovery: %s",
                 qPrintable(e.text()));
    }
}

void TfrmTimeline::offerRecovery()
{
    if (!m_recovery)
        return;
    std::vector<RecoveryStore::Stale> stale = m_recovery->staleFiles();
    for (RecoveryStore::Stale& found : stale) {
        Sequence restored;
        RecoveryStore::Context context;
        try {
            restored = RecoveryStore::read(found, &context);
        } catch (const AppError& e) {
            const QString aside = RecoveryStore::setAside(found);
            m_dialogs.showMessage(
                questionOwner(), Caption,
                QStringLiteral("An unsaved animation could not be restored: %1\nThe file was "
                               "kept as %2.")
                    .arg(e.text(), aside.isEmpty() ? found.file : aside),
                MessageIcon::Warning);
            continue;
        }
        const int choice =
            m_dialogs.askChoice(questionOwner(), Caption,
                                QStringLiteral("Restore the unsaved animation from %1?")
                                    .arg(found.written.toString(QStringLiteral("HH:mm"))),
                                {QStringLiteral("Restore"), QStringLiteral("Discard")});
        if (choice == 0) {
            // Replacing unsaved work of this run would lose it; the question comes first.
            if (!maybeKeepChanges())
                continue;
            restore(std::move(restored), context);
            // Kept as this program's own copy before the old one goes; when it cannot be,
            // the old one is all there is of the work outside this program.
            try {
                writeRecovery();
            } catch (const AppError& e) {
                m_dialogs.showMessage(
                    questionOwner(), Caption,
                    QStringLiteral("The restored animation could not be kept for recovery: "
                                   "%1\nIts earlier copy stays in %2.")
                        .arg(e.text(), found.file),
                    MessageIcon::Warning);
                continue;
            }
        }
        RecoveryStore::discard(found);
    }
}

void TfrmTimeline::restore(Sequence restored, const RecoveryStore::Context& context)
{
    startDocument(std::move(restored));
    // Only a full path is a name to save under; anything else was not written by us.
    const auto absolute = [](const QString& path) {
        return !path.isEmpty() && QFileInfo(path).isAbsolute() ? path : QString();
    };
    m_fileName = absolute(context.fileName);
    m_suggestedName = m_fileName.isEmpty() ? absolute(context.suggestedName) : QString();
    m_restoredUnsaved = true;
    m_recoveryDirty = true;
    updateTitle();
    show();
    raise();
}
