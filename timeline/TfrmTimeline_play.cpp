// Playback: the frames go through the editor, so the 3D view and a connected cube show
// them; nothing may edit meanwhile.
#include "TfrmTimeline.h"

#include "FrameStrip.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>

namespace {

// The strip and the status line follow a playing animation at this pace; the editor, the
// 3D view and the cube get every frame. Repainting this window for each of 10 ms frames
// would take the time the frames need.
constexpr qint64 PlayingRefreshMs = 50;

} // namespace

void TfrmTimeline::ButtonPlayClick()
{
    // From the last frame there is nothing left to play: it starts over.
    const int last = sequence().count() - 1;
    startPlayback(sequence().selected() == last && last > 0 ? 0 : sequence().selected(), -1);
}

void TfrmTimeline::startPlayback(int from, int spanLast)
{
    if (!cubeFree())
        return;
    // The recovery copy waits while frames play, so what is not yet in it is handed to the
    // writer now, before the first frame; the disk is its thread's business.
    autosaveInBackground();
    m_spanFirst = from;
    m_spanLast = spanLast;
    sequence().select(from);
    m_main.setEditingLocked(true);
    m_sinceRefresh.invalidate();
    try {
        soundPlaybackStarting();
        // A span loops by starting over itself; the player must not end at the strip's end,
        // and the cube must never get the frame after the span.
        m_player.start(sequence().frames(), from, spanLast >= 0 ? true : CheckBoxLoop->isChecked(),
                       spanLast);
    } catch (...) {
        endPlayback();
        throw;
    }
    refreshControls();
}

void TfrmTimeline::PlaySelectionActionTriggered()
{
    if (playing()) {
        endPlayback();
        return;
    }
    const std::vector<int> frames = m_selection.indexes();
    if (frames.empty())
        return;
    // From the first selected frame to the last, with whatever lies between them: the
    // frames play at the times the whole animation gives them, and so does the song.
    startPlayback(frames.front(), frames.back());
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
    if (m_spanLast >= 0 && (frame > m_spanLast || frame < m_spanFirst)) {
        // Past the span's end (or round to the strip's start): the span is over.
        if (!CheckBoxLoop->isChecked()) {
            endPlayback();
            return;
        }
        const int first = m_spanFirst;
        const int last = m_spanLast;
        m_player.stop();
        soundPlaybackEnded();
        m_main.setEditingLocked(false);
        startPlayback(first, last);
        return;
    }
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
    m_spanLast = -1;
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
