// Playback: the frames go through the editor, so the 3D view and a connected cube show
// them; nothing may edit meanwhile.
#include "TfrmTimeline.h"

#include "FrameStrip.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>

#include <vector>

namespace {

// The strip and the status line follow a playing animation at this pace; the editor, the
// 3D view and the cube get every frame. Repainting this window for each of 10 ms frames
// would take the time the frames need.
constexpr qint64 PlayingRefreshMs = 50;

} // namespace

void TfrmTimeline::ButtonPlayClick()
{
    if (!cubeFree())
        return;
    // The recovery copy waits while frames play, so what is not yet in it is handed to the
    // writer now, before the first frame; the disk is its thread's business.
    autosaveInBackground();
    std::vector<std::uint16_t> durations;
    durations.reserve(static_cast<std::size_t>(sequence().count()));
    for (const Frame& f : sequence().frames())
        durations.push_back(f.durationMs);
    m_main.setEditingLocked(true);
    m_sinceRefresh.invalidate();
    try {
        soundPlaybackStarting();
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

void TfrmTimeline::CheckBoxLoopChange(bool checked)
{
    // The player reads it at the end of each pass, so a change while playing counts from
    // the pass that is playing.
    if (playing())
        m_player.setLoop(checked);
}

void TfrmTimeline::playerShowFrame(int frame)
{
    soundFrameShown();
    sequence().select(frame);
    showSelectedInEditor();
    if (!m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= PlayingRefreshMs) {
        m_sinceRefresh.start();
        FrameStrip1->refresh();
        refreshControls();
    }
}

void TfrmTimeline::playerFinished()
{
    endPlayback();
}

void TfrmTimeline::endPlayback()
{
    m_player.stop();
    soundPlaybackEnded();
    m_main.setEditingLocked(false);
    FrameStrip1->refresh();
    refreshControls();
    autosaveInBackground();
}

void TfrmTimeline::mainCubeHoldChanged()
{
    // Sound mode takes the cube from a playing animation: its spectrum is what the user
    // asked to see from now on.
    if (playing() && m_main.soundModeHoldsCube())
        endPlayback();
    else
        refreshControls();
}
