// Playback: the frames go through the editor, so the 3D view and a connected cube show
// them; nothing may edit meanwhile.
#include "TfrmTimeline.h"

#include "FrameStrip.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>

#include <vector>

void TfrmTimeline::ButtonPlayClick()
{
    if (playing())
        return;
    std::vector<std::uint16_t> durations;
    durations.reserve(static_cast<std::size_t>(sequence().count()));
    for (const Frame& f : sequence().frames())
        durations.push_back(f.durationMs);
    m_main.setEditingLocked(true);
    try {
        m_player.start(std::move(durations), sequence().selected(), CheckBoxLoop->isChecked());
    } catch (...) {
        endPlayback();
        throw;
    }
    refreshControls();
}

void TfrmTimeline::ButtonStopClick()
{
    endPlayback();
}

void TfrmTimeline::playerShowFrame(int frame)
{
    sequence().select(frame);
    FrameStrip1->refresh();
    refreshControls();
    showSelectedInEditor();
}

void TfrmTimeline::playerFinished()
{
    endPlayback();
}

void TfrmTimeline::endPlayback()
{
    m_player.stop();
    m_main.setEditingLocked(false);
    refreshControls();
}
