// The network window's Identify: one LED after the other in the channel map's order, shown
// on the cube as a passing show.
#include "TfrmNetwork.h"

#include "CubeModel.h"
#include "TfrmLEDProject.h"

#include <QPushButton>
#include <QTimer>

std::optional<int> TfrmNetwork::identifyPosition() const
{
    return m_identifying ? std::optional<int>(m_identifyPosition) : std::nullopt;
}

void TfrmNetwork::ButtonIdentifyToggle()
{
    if (!ButtonIdentify->isChecked()) {
        stopIdentify();
        return;
    }
    m_identifyError.clear();
    if (m_main.previewing()) {
        // The effects' preview owns the passing show; taking turns with it would show neither.
        m_identifyError = QStringLiteral("Identify: a preview is showing on the cube just now.");
        const QSignalBlocker quiet(ButtonIdentify);
        ButtonIdentify->setChecked(false);
        showStatus();
        return;
    }
    m_identifyPosition = 0;
    m_identifying = true;
    showIdentifyStep();
    if (m_identifying)
        IdentifyTimer->start();
    showStatus();
}

void TfrmNetwork::IdentifyTimerTimer()
{
    if (!m_identifying)
        return;
    m_identifyPosition = (m_identifyPosition + 1) % ChannelMap::Leds;
    showIdentifyStep();
}

void TfrmNetwork::showIdentifyStep()
{
    // A passing show, as the effects' preview: the editor's pattern stays underneath, the
    // send follows the shown pattern, and the first edit ends it.
    CubeBuffer cube{};
    cube[static_cast<std::size_t>(m_settings.map.ledAt(m_identifyPosition))] = 1;
    if (m_main.showPreviewFrame(cube))
        return;
    m_identifying = false;
    IdentifyTimer->stop();
    m_identifyError =
        QStringLiteral("Identify: the cube is held by playback or sound mode just now.");
    const QSignalBlocker quiet(ButtonIdentify);
    ButtonIdentify->setChecked(false);
    showStatus();
}

void TfrmNetwork::stopIdentify()
{
    if (m_identifying) {
        m_identifying = false;
        IdentifyTimer->stop();
        m_endingIdentify = true;
        m_main.endPreview();
        m_endingIdentify = false;
    }
    const QSignalBlocker quiet(ButtonIdentify);
    ButtonIdentify->setChecked(false);
}

void TfrmNetwork::mainPreviewEnded()
{
    // An edit, playback or sound mode ended the show; the editor already shows its pattern.
    if (m_endingIdentify || !m_identifying)
        return;
    m_identifying = false;
    IdentifyTimer->stop();
    const QSignalBlocker quiet(ButtonIdentify);
    ButtonIdentify->setChecked(false);
}
