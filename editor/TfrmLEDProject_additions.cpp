// The main window's side of what came after the editor: the windows it opens from "Extras",
// the animation's hold on the pattern (edits reported to it, frames previewed, the editor locked
// during playback), undo and redo, the onion skin and the quit guard.
#include "TfrmLEDProject.h"

#include "FormBuilder.h"
#include "PaintBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QUndoStack>

void TfrmLEDProject::attachSoundsWindow(QWidget* window, const QCheckBox* captureBox)
{
    m_soundsWindow = window;
    m_captureBox = captureBox;
}

void TfrmLEDProject::attachConfWindow(QWidget* window)
{
    m_confWindow = window;
}

void TfrmLEDProject::attachAnimationWindow(QWidget* window)
{
    m_animationWindow = window;
    AnimationAction->setEnabled(window != nullptr);
}

void TfrmLEDProject::attachNetworkWindow(QWidget* window)
{
    m_networkWindow = window;
    NetworkAction->setEnabled(window != nullptr);
}

void TfrmLEDProject::attachEffectsWindow(QWidget* window)
{
    m_effectsWindow = window;
    EffectsAction->setEnabled(window != nullptr);
}

void TfrmLEDProject::setPatternEditObserver(PatternEditObserver observer)
{
    m_editObserver = std::move(observer);
}

void TfrmLEDProject::attachUndoStack(QUndoStack* stack)
{
    m_undoStack = stack;
}

void TfrmLEDProject::reportEdit(const CubeBuffer& before, const QString& action)
{
    // The edit was made on the editor's own pattern; the user sees it, not the preview.
    endPreview();
    if (m_editObserver)
        m_editObserver(before, action);
}

void TfrmLEDProject::showPattern(const CubeBuffer& cube)
{
    EditCube = cube;
    publishAndRepaintNow();
}

bool TfrmLEDProject::editPattern(const CubeBuffer& after, const QString& action)
{
    if (m_editingLocked || soundModeHoldsCube())
        return false;
    const CubeBuffer before = EditCube;
    EditCube = after;
    publishAndRepaintNow();
    reportEdit(before, action);
    return true;
}

bool TfrmLEDProject::showPreviewFrame(const CubeBuffer& cube)
{
    if (m_editingLocked || (m_captureBox && m_captureBox->isChecked()))
        return false;
    m_previewing = true;
    m_previewFrame = cube;
    publishAndRepaintNow();
    return true;
}

void TfrmLEDProject::endPreview()
{
    if (!m_previewing)
        return;
    m_previewing = false;
    publishAndRepaintNow();
    emit previewEnded();
}

void TfrmLEDProject::setEditingLocked(bool locked)
{
    if (locked)
        endPreview();
    m_editingLocked = locked;
    updateCubeButtons();
    ffnen1->setEnabled(!locked);
}

bool TfrmLEDProject::soundModeHoldsCube() const
{
    return m_captureBox && m_captureBox->isChecked();
}

void TfrmLEDProject::updateCubeButtons()
{
    // Playback and sound mode each hold the cube buttons; they come back when neither does.
    // Auto random writes into the spectrum in sound mode as it always did, but it would only
    // wait while an animation plays.
    const bool soundMode = soundModeHoldsCube();
    if (soundMode)
        endPreview();
    for (QPushButton* b : {ButtonLEDOn, ButtonLEDOff, ButtonLEDRnd, ButtonClearLayer})
        b->setEnabled(!m_editingLocked && !soundMode);
    CheckBoxAutoRnd->setEnabled(!m_editingLocked);
    emit cubeHoldChanged();
}

void TfrmLEDProject::UndoActionTriggered()
{
    if (m_undoStack && !m_editingLocked)
        m_undoStack->undo();
}

void TfrmLEDProject::RedoActionTriggered()
{
    if (m_undoStack && !m_editingLocked)
        m_undoStack->redo();
}

void TfrmLEDProject::AnimationActionTriggered()
{
    if (m_animationWindow)
        form::showNonModal(m_animationWindow);
}

void TfrmLEDProject::NetworkActionTriggered()
{
    if (m_networkWindow)
        form::showNonModal(m_networkWindow);
}

void TfrmLEDProject::EffectsActionTriggered()
{
    if (m_effectsWindow)
        form::showNonModal(m_effectsWindow);
}

void TfrmLEDProject::setOnionSkin(std::optional<CubeBuffer> previous)
{
    if (previous == m_onion && !m_onionTints)
        return;
    m_onion = std::move(previous);
    m_onionTints.reset();
    PaintBox1->update();
}

void TfrmLEDProject::setOnionTints(std::optional<LayerGrid::OnionTints> tints)
{
    if (tints == m_onionTints && !m_onion)
        return;
    m_onionTints = std::move(tints);
    m_onion.reset();
    PaintBox1->update();
}

void TfrmLEDProject::setCloseGuard(CloseGuard guard)
{
    m_closeGuard = std::move(guard);
}

void TfrmLEDProject::closeEvent(QCloseEvent* event)
{
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
