// Preview and Insert: the frames are made on a thread of their own (a formula may be slow),
// the preview plays them through the editor by the clock, the insert waits for all of them.
#include "TfrmEffects.h"

#include "EffectRender.h"
#include "PreviewHold.h"
#include "SelectionCommands.h"
#include "SequenceDocument.h"
#include "TfrmLEDProject.h"
#include "UserDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QUndoStack>

#include <chrono>

namespace {

// The status line follows the preview at this pace; the editor gets every frame.
constexpr auto StatusEvery = std::chrono::milliseconds(100);
// How soon to look again for a frame that is still being made.
constexpr int WaitForFrameMs = 2;
// Frames made ahead of the one showing: enough to ride out a slow frame of a formula, few
// enough that a long run does not keep a processor busy with frames far in its future.
constexpr int PreviewAhead = 50;
// Lateness figures kept for one preview run; older ones are dropped.
constexpr std::size_t MostLatenessFigures = 100000;

QString framesText(int count)
{
    return count == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(count);
}

} // namespace

void TfrmEffects::CheckBoxPreviewChange(bool checked)
{
    if (checked) {
        startPreview();
    } else {
        stopPreview();
        refreshControls();
    }
}

void TfrmEffects::startPreview()
{
    const std::optional<effects::Params> params = checkedParams();
    if (!params) {
        haltPreview();
        refreshControls();
        return;
    }
    if (m_main.editingLocked()) {
        stopPreview();
        LabelStatus->setText(QStringLiteral("No preview while the animation plays."));
        return;
    }
    if (const QString held = previewHeld(m_main); !held.isEmpty()) {
        // Not stopPreview(): ending the editor's show would end the other window's.
        PreviewTimer->stop();
        m_preview.reset();
        m_pacer.reset();
        const QSignalBlocker quiet(CheckBoxPreview);
        CheckBoxPreview->setChecked(false);
        LabelStatus->setText(held);
        return;
    }
    PreviewTimer->stop();
    // The old run's thread ends before the new one starts, so two never compete.
    m_preview.reset();
    const effects::RenderSpec spec = renderSpec();
    m_preview =
        std::make_unique<effects::EffectRender>(chosenEffect(), *params, spec, PreviewAhead);
    m_pacer.reset();
    m_shownStep = -1;
    m_statusShown = {};
    m_latenessMs.clear();
    {
        const QSignalBlocker quiet(CheckBoxPreview);
        CheckBoxPreview->setChecked(true);
    }
    PreviewTimerTimer();
}

void TfrmEffects::stopPreview()
{
    haltPreview();
    const QSignalBlocker quiet(CheckBoxPreview);
    CheckBoxPreview->setChecked(false);
}

void TfrmEffects::haltPreview()
{
    PreviewTimer->stop();
    m_preview.reset();
    m_pacer.reset();
    LabelStatus->clear();
    m_main.endPreview();
}

void TfrmEffects::failPreview(const QString& message)
{
    stopPreview();
    m_problem = message;
    refreshControls();
}

// The editor ended the preview itself: an edit there, playback or sound mode.
void TfrmEffects::mainPreviewEnded()
{
    if (!previewRunning())
        return;
    stopPreview();
    LabelStatus->setText(
        QStringLiteral("Preview ended by an edit, the animation playing or sound mode."));
}

void TfrmEffects::PreviewTimerTimer()
{
    if (!m_preview)
        return;
    if (m_preview->finished() && !m_preview->error().isEmpty()) {
        failPreview(m_preview->error());
        return;
    }
    using namespace std::chrono;
    if (!m_pacer) {
        // The clock starts with the first frame, so the time a formula's engine takes to
        // start does not count against the frames.
        if (m_preview->ready() == 0) {
            PreviewTimer->start(WaitForFrameMs);
            return;
        }
        const effects::RenderSpec& spec = m_preview->spec();
        m_pacer = std::make_unique<PlaybackPacer>(
            m_clock,
            std::vector<std::uint16_t>(static_cast<std::size_t>(spec.frames),
                                       static_cast<std::uint16_t>(spec.durationMs)),
            0, true);
    }
    const PlaybackPacer::Position at = m_pacer->position();
    // Frames up to the one due and some beyond it may be made now.
    m_preview->showing(at.frame);
    if (at.frame >= m_preview->ready()) {
        PreviewTimer->start(WaitForFrameMs);
        return;
    }
    if (at.step != m_shownStep) {
        if (!m_main.showPreviewFrame(m_preview->frame(at.frame))) {
            stopPreview();
            LabelStatus->setText(
                QStringLiteral("No preview while the animation plays or sound mode runs."));
            return;
        }
        m_shownStep = at.step;
        const auto now = m_clock.now();
        if (m_latenessMs.size() < MostLatenessFigures)
            m_latenessMs.push_back(duration<double, std::milli>(now - at.shownFrom).count());
        if (now - m_statusShown >= StatusEvery) {
            m_statusShown = now;
            LabelStatus->setText(
                QStringLiteral("Frame %1 of %2").arg(at.frame + 1).arg(m_preview->spec().frames));
        }
    }
    // Rounded up: a timer that wakes before the change would only have to wait again.
    PreviewTimer->start(ceil<milliseconds>(m_pacer->untilNextChange()));
}

void TfrmEffects::ButtonInsertClick()
{
    if (inserting())
        return;
    const std::optional<effects::Params> params = checkedParams();
    if (!params) {
        refreshControls();
        return;
    }
    effects::RenderSpec spec = renderSpec();
    m_insertDurations.clear();
    if (const auto onBeats = beatDurations()) {
        if (onBeats->empty()) {
            m_dialogs.showMessage(this, windowTitle(),
                                  QStringLiteral("The song has fewer than %1 beats after the "
                                                 "selected frame.")
                                      .arg(SpinBeats->value()),
                                  MessageIcon::Warning);
            return;
        }
        if (onBeats->size() > static_cast<std::size_t>(effects::RenderSpec::MaxFrames)) {
            m_dialogs.showMessage(this, windowTitle(),
                                  QStringLiteral("%1 beats take more than %2 frames of %3 ms.")
                                      .arg(SpinBeats->value())
                                      .arg(effects::RenderSpec::MaxFrames)
                                      .arg(spec.durationMs),
                                  MessageIcon::Warning);
            return;
        }
        m_insertDurations = *onBeats;
        spec.frames = static_cast<int>(onBeats->size());
    }
    const int room = Sequence::MaxFrames - m_document.sequence().count();
    if (spec.frames > room) {
        m_dialogs.showMessage(this, windowTitle(),
                              QStringLiteral("The animation has room for %1 more; it holds at "
                                             "most %2 frames.")
                                  .arg(framesText(room))
                                  .arg(Sequence::MaxFrames),
                              MessageIcon::Warning);
        return;
    }
    m_insertEffect = &chosenEffect();
    m_insert = std::make_unique<effects::EffectRender>(*m_insertEffect, *params, spec);
    m_progress->begin(
        QStringLiteral("Making %1 of %2 ...").arg(framesText(spec.frames), m_insertEffect->title()),
        spec.frames);
    refreshControls();
    InsertTimer->start();
    InsertTimerTimer();
}

void TfrmEffects::InsertTimerTimer()
{
    if (!m_insert)
        return;
    // Asked before looking whether the frames are done: Cancel means nothing is inserted,
    // even when the last frame came in meanwhile.
    if (m_progress->cancelled()) {
        cancelInsert();
        return;
    }
    if (!m_insert->finished()) {
        m_progress->advance(m_insert->ready());
        LabelStatus->setText(QStringLiteral("Making frames: %1 of %2")
                                 .arg(m_insert->ready())
                                 .arg(m_insert->spec().frames));
        return;
    }
    InsertTimer->stop();
    const std::unique_ptr<effects::EffectRender> done = std::move(m_insert);
    m_progress->advance(done->ready());
    m_progress->end();
    LabelStatus->clear();
    if (!done->error().isEmpty()) {
        m_problem = done->error();
        refreshControls();
        return;
    }
    refreshControls();
    insertFrames(*done);
}

void TfrmEffects::insertFrames(const effects::EffectRender& done)
{
    // The animation's new frames come into the editor; the preview makes way for them.
    if (previewRunning())
        stopPreview();
    std::vector<Frame> frames;
    frames.reserve(static_cast<std::size_t>(done.ready()));
    const auto duration = static_cast<std::uint16_t>(done.spec().durationMs);
    const bool onBeats = m_insertDurations.size() == static_cast<std::size_t>(done.ready());
    for (int k = 0; k < done.ready(); ++k)
        frames.push_back(
            {done.frame(k), onBeats ? m_insertDurations[static_cast<std::size_t>(k)] : duration});
    const QString text = QStringLiteral("Insert %1 (%2)")
                             .arg(m_insertEffect->title(),
                                  onBeats ? QStringLiteral("%1 beats").arg(SpinBeats->value())
                                          : framesText(done.ready()));
    const Sequence& s = m_document.sequence();
    QUndoCommand* command =
        InsertFramesCommand::makeNamed(m_document, s.selected() + 1, std::move(frames), text);
    if (!command) {
        m_dialogs.showMessage(
            this, windowTitle(),
            QStringLiteral("The animation holds at most %1 frames.").arg(Sequence::MaxFrames),
            MessageIcon::Warning);
        return;
    }
    m_undoStack.push(command);
}

void TfrmEffects::cancelInsert()
{
    InsertTimer->stop();
    // Stops the thread, a formula's frame in progress too, and drops what it made.
    m_insert.reset();
    m_progress->end();
    LabelStatus->setText(QStringLiteral("Insert cancelled; the animation is unchanged."));
    refreshControls();
}

void TfrmEffects::setInsertProgress(std::unique_ptr<InsertProgress> progress)
{
    if (inserting())
        cancelInsert();
    m_progress = std::move(progress);
}
