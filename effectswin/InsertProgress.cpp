/*
 * Shows the progress of one insert run in a box that lives from begin to end. The other calls do
 * nothing, or report no cancel, while there is no box.
 */
#include "InsertProgress.h"

#include <QProgressDialog>

namespace {

// A run expected to take less than this never shows the box.
constexpr int QuietMs = 700;

} // namespace

DialogInsertProgress::~DialogInsertProgress()
{
    end();
}

void DialogInsertProgress::begin(const QString& text, int total)
{
    // Removes a box left from an earlier run.
    end();
    m_dialog = new QProgressDialog(text, QStringLiteral("Cancel"), 0, total, m_parent);
    m_dialog->setObjectName(QStringLiteral("InsertProgressDialog"));
    m_dialog->setWindowTitle(QStringLiteral("Insert"));
    m_dialog->setWindowModality(Qt::WindowModal);
    // Reaching the total must not hide or reset the box; only end closes it.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(QuietMs);
    m_dialog->setValue(0);
}

void DialogInsertProgress::advance(int done)
{
    if (m_dialog)
        m_dialog->setValue(done);
}

bool DialogInsertProgress::cancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}

void DialogInsertProgress::end()
{
    if (m_dialog) {
        m_dialog->hide();
        // Deletion waits for the event loop, as the box may still be handling an event.
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
}
