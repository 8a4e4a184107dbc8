// The song's beat grid corrected by hand (halve, double, tap, downbeat, nudge, straighten) and
// the animation's markers: each change one undo step kept in the animation, so it is saved
// with it and comes back on open.
#include "TfrmTimeline.h"

#include "BeatGridEdit.h"
#include "FrameStrip.h"
#include "HandlerGuard.h"
#include "MarkCommands.h"
#include "MarkerBar.h"
#include "SoundLane.h"
#include "UserDialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace beats = vellmoor::beats;

namespace {

// Both nudge handlers and their undo texts take the step from here, so the label stays true if the
// value changes: now "Nudge beats 10 ms earlier".
constexpr double NudgeMs = 10.0;

} // namespace

struct TfrmTimeline::BeatsPart
{
    // Outlives a single key press: each tap is added to the run, and the run's number lets later
    // taps join the same undo step.
    beats::TapRun taps;
};

// FrameStrip1 and MenuBar must exist before this runs, since the marker bar is built on the strip
// and the menu goes into the bar.
void TfrmTimeline::buildBeatActions()
{
    using T = TfrmTimeline;
    m_beats = std::make_shared<BeatsPart>();
    // Gives the song position being heard in milliseconds, so 12.5 s becomes 12500, or nothing
    // while no sound position is known. It is a replaceable function object, which is why the tap
    // handler checks that it is set.
    tapClock = [this]() -> std::optional<double> {
        if (const auto heard = soundHeardSeconds())
            return *heard * 1000.0;
        return std::nullopt;
    };

    MarkerBar1 = new MarkerBar(*FrameStrip1, this);
    MarkerBar1->setObjectName(QStringLiteral("MarkerBar1"));
    MarkerBar1->hide();
    // Inserting at the strip's own index puts the marker bar directly above it and pushes the
    // strip down by one place.
    if (auto* rows = qobject_cast<QVBoxLayout*>(layout()))
        rows->insertWidget(rows->indexOf(FrameStrip1), MarkerBar1);

    MenuBeats = MenuBar->addMenu(QStringLiteral("&Beats"));
    MenuBeats->setObjectName(QStringLiteral("MenuBeats"));
    MenuBeats->setToolTipsVisible(true);
    const auto item = [this](const char* name, const QString& text, const QKeySequence& key,
                             void (T::*handler)()) {
        auto* action = MenuBeats->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // The action belongs to the window as well as the menu, so its key works without the menu
        // being open.
        addAction(action);
        connectHandler(action, &QAction::triggered, this, handler);
        return action;
    };
    // Keys no other command of either window takes, none typed into the duration field.
    HalveTempoAction = item("HalveTempoAction", QStringLiteral("&Halve tempo"),
                            Qt::CTRL | Qt::Key_BracketLeft, &T::HalveTempoActionTriggered);
    DoubleTempoAction = item("DoubleTempoAction", QStringLiteral("&Double tempo"),
                             Qt::CTRL | Qt::Key_BracketRight, &T::DoubleTempoActionTriggered);
    TapTempoAction = item("TapTempoAction", QStringLiteral("&Tap tempo"), Qt::Key_T,
                          &T::TapTempoActionTriggered);
    SetDownbeatAction = item("SetDownbeatAction", QStringLiteral("Set down&beat here"), Qt::Key_B,
                             &T::SetDownbeatActionTriggered);
    NudgeEarlierAction = item("NudgeEarlierAction", QStringLiteral("Nudge beats &earlier"),
                              Qt::Key_BracketLeft, &T::NudgeEarlierActionTriggered);
    NudgeLaterAction = item("NudgeLaterAction", QStringLiteral("Nudge beats &later"),
                            Qt::Key_BracketRight, &T::NudgeLaterActionTriggered);
    StraightenBeatsAction = item("StraightenBeatsAction", QStringLiteral("&Straighten beats"),
                                 Qt::CTRL | Qt::Key_B, &T::StraightenBeatsActionTriggered);
    MenuBeats->addSeparator();
    AddMarkerAction = item("AddMarkerAction", QStringLiteral("Add &marker"), Qt::Key_M,
                           &T::AddMarkerActionTriggered);
    RenameMarkerAction = item("RenameMarkerAction", QStringLiteral("&Rename marker ..."),
                              Qt::Key_F2, &T::RenameMarkerActionTriggered);
    PreviousMarkerAction =
        item("PreviousMarkerAction", QStringLiteral("&Previous marker"),
             Qt::CTRL | Qt::ALT | Qt::Key_Left, &T::PreviousMarkerActionTriggered);
    NextMarkerAction = item("NextMarkerAction", QStringLiteral("&Next marker"),
                            Qt::CTRL | Qt::ALT | Qt::Key_Right, &T::NextMarkerActionTriggered);

    connectHandler(MarkerBar1, &MarkerBar::markerClicked, this, &T::MarkerBar1MarkerClicked);
    connectHandler(MarkerBar1, &MarkerBar::markerDoubleClicked, this,
                   &T::MarkerBar1MarkerDoubleClicked);
}

// Brings the menu, lane, ruler and marker bar in line with the current song and animation. Call it
// again after changing the bar's selection, because the rename action depends on that.
void TfrmTimeline::refreshBeatControls()
{
    // A refresh may come before buildBeatActions has made the actions and the bar used below.
    if (!m_beats)
        return;
    const std::vector<double> known = songBeats();
    const bool song = !soundPath().isEmpty();
    const bool beats = !known.empty();
    // The reason is given only once the analysis has finished without beats. While it still runs,
    // or with no song, the tooltip text stays empty.
    const QString why =
        song && soundAnalysed() && !beats
            ? QStringLiteral("No steady beat found in %1").arg(QFileInfo(soundPath()).fileName())
            : QString();
    // These six change an existing grid, so they need one. Tapping builds a grid from nothing and
    // needs only a song.
    for (QAction* a : {HalveTempoAction, DoubleTempoAction, SetDownbeatAction, NudgeEarlierAction,
                       NudgeLaterAction, StraightenBeatsAction}) {
        a->setEnabled(beats);
        a->setToolTip(why);
    }
    TapTempoAction->setEnabled(song);
    SoundLane1->setBeats(known);
    FrameStrip1->setBeats(known); // the ruler's bars follow a corrected grid too

    const std::vector<Marker>& markers = sequence().markers();
    MarkerBar1->setMarkers(markers);
    MarkerBar1->setVisible(!markers.empty());
    // A marker stays selected while its frame is the current one.
    if (const auto chosen = MarkerBar1->selected()) {
        // A marker stores a time, not a frame, so its frame is worked out anew on each refresh. If
        // changed durations move another frame under the marker's time, the marker is deselected.
        const int frame = FrameStrip1->axis().frameAtMs(
            static_cast<double>(markers[static_cast<std::size_t>(*chosen)].atMs));
        if (frame != sequence().selected())
            MarkerBar1->select(std::nullopt);
    }
    // Read after the check above, which may just have cleared the selection.
    RenameMarkerAction->setEnabled(MarkerBar1->selected().has_value());
    PreviousMarkerAction->setEnabled(!markers.empty());
    NextMarkerAction->setEnabled(!markers.empty());
}

// Every grid edit ends here, as one undo step that holds the whole new grid. Edits passing the
// same series number are meant to share a step, as the taps of one run do.
void TfrmTimeline::pushBeatGrid(std::vector<double> grid, const QString& text, int series)
{
    // An empty result or one equal to the grid in use adds nothing to the history. The comparison
    // is exact, so even a tiny shift of one beat counts as a change.
    if (grid.empty() || grid == songBeats())
        return;
    push(new SetBeatGridCommand(m_document, std::move(grid), text, series));
}

// Starts from the grid in use now, as the other corrections do, so repeated commands build on each
// other.
void TfrmTimeline::HalveTempoActionTriggered()
{
    pushBeatGrid(beats::halveTempo(songBeats()), QStringLiteral("Halve tempo"));
}

void TfrmTimeline::DoubleTempoActionTriggered()
{
    pushBeatGrid(beats::doubleTempo(songBeats()), QStringLiteral("Double tempo"));
}

void TfrmTimeline::StraightenBeatsActionTriggered()
{
    pushBeatGrid(beats::straightenBeats(songBeats()), QStringLiteral("Straighten beats"));
}

void TfrmTimeline::NudgeEarlierActionTriggered()
{
    pushBeatGrid(beats::nudgeBeats(songBeats(), -NudgeMs),
                 QStringLiteral("Nudge beats %1 ms earlier").arg(NudgeMs));
}

void TfrmTimeline::NudgeLaterActionTriggered()
{
    pushBeatGrid(beats::nudgeBeats(songBeats(), NudgeMs),
                 QStringLiteral("Nudge beats %1 ms later").arg(NudgeMs));
}

// Picks the moment meant by "here": the sound being heard during playback, else the last click on
// the sound lane if it lies in the current frame, else that frame's start.
double TfrmTimeline::beatHereMs() const
{
    // Playback without a known sound position falls through to the choice made when stopped.
    if (playing())
        if (const auto heard = soundHeardSeconds())
            return *heard * 1000.0;
    const TimeAxis& axis = FrameStrip1->axis();
    const int frame = sequence().selected();
    const auto start = static_cast<double>(axis.startMs(frame));
    const double end = start + sequence().frame(frame).durationMs;
    // The end is exclusive. For a frame from 400 to 500 ms a click at 450 is used, while one at
    // 500 belongs to the next frame and gives 400. An old click elsewhere in the song is thus
    // ignored.
    if (const auto click = SoundLane1->lastClickMs(); click && *click >= start && *click < end)
        return *click;
    return start;
}

void TfrmTimeline::SetDownbeatActionTriggered()
{
    pushBeatGrid(beats::setDownbeat(songBeats(), beatHereMs()), QStringLiteral("Set downbeat"));
}

void TfrmTimeline::TapTempoActionTriggered()
{
    if (soundPath().isEmpty() || !tapClock)
        return;
    // Without a heard position the tap is dropped and not counted in the run.
    const auto at = tapClock();
    if (!at)
        return;
    m_beats->taps.tap(*at);
    const auto& taps = m_beats->taps.taps();
    // The first three taps are only collected; the fourth gives the first grid. The length passed
    // on is never below the last tap: for a 180000 ms song and a tap at 180200, it is 180200.
    if (taps.size() < 4)
        return;
    // A run's later taps refine the grid of its first four in the same undo step.
    pushBeatGrid(beats::gridFromTaps(taps, std::max(songLengthMs(), taps.back())),
                 QStringLiteral("Tap tempo"), m_beats->taps.run());
}

void TfrmTimeline::AddMarkerActionTriggered()
{
    const std::int64_t at = FrameStrip1->axis().startMs(sequence().selected());
    const std::vector<Marker>& markers = sequence().markers();
    // No command means no marker can be added there, and the selection then stays as it was.
    if (auto* command = SetMarkersCommand::add(m_document, at, defaultMarkerName(markers))) {
        push(command);
        // The new marker's index is known only once it is in the list, so it is looked up by its
        // time after the push.
        MarkerBar1->select(markerAt(sequence().markers(), at));
        refreshBeatControls();
    }
}

void TfrmTimeline::renameMarker(int index)
{
    const std::vector<Marker>& markers = sequence().markers();
    if (index < 0 || index >= static_cast<int>(markers.size()))
        return;
    // A copy, because the dialog edits the name in place; the animation's marker changes only
    // through the command below.
    QString name = markers[static_cast<std::size_t>(index)].name;
    if (!m_dialogs.askText(this, QStringLiteral("Rename marker"), QStringLiteral("Name:"), name))
        return;
    if (auto* command = SetMarkersCommand::rename(m_document, index, name.trimmed()))
        push(command);
}

void TfrmTimeline::RenameMarkerActionTriggered()
{
    if (const auto chosen = MarkerBar1->selected())
        renameMarker(*chosen);
}

// Also the last step of the previous and next marker commands, so all three obey the same checks.
void TfrmTimeline::MarkerBar1MarkerClicked(int index)
{
    const auto& markers = sequence().markers();
    if (index < 0 || index >= static_cast<int>(markers.size()) || !cubeFree())
        return;
    // The marker's frame becomes the current one, so the marker stays selected with it.
    const int frame = FrameStrip1->axis().frameAtMs(
        static_cast<double>(markers[static_cast<std::size_t>(index)].atMs));
    if (frame >= 0 && frame != sequence().selected())
        chooseFrames(m_selection.click(frame));
    // The order matters: a refresh deselects a marker whose frame is not the current one, so the
    // frame is chosen first and the marker second.
    MarkerBar1->select(index);
    refreshBeatControls();
}

void TfrmTimeline::MarkerBar1MarkerDoubleClicked(int index)
{
    renameMarker(index);
}

// A selected marker takes precedence over the selected frames, so one press removes either the
// marker or frames, not both.
void TfrmTimeline::DeleteActionTriggered()
{
    if (const auto chosen = MarkerBar1->selected()) {
        if (auto* command = SetMarkersCommand::remove(m_document, *chosen))
            push(command);
        // Cleared after the removal because an index kept here could point at a different marker
        // in the shortened list.
        MarkerBar1->select(std::nullopt);
        refreshBeatControls();
        return;
    }
    ButtonDeleteClick();
}

void TfrmTimeline::PreviousMarkerActionTriggered()
{
    const TimeAxis& axis = FrameStrip1->axis();
    const auto index = markerBefore(sequence().markers(), axis.startMs(sequence().selected()));
    // Tests whether a marker was found, not its number, so index 0 counts. With none before the
    // current frame nothing moves.
    if (index)
        MarkerBar1MarkerClicked(*index);
}

// Searches from the start of the current frame, not from the selected marker, so it works with no
// marker selected.
void TfrmTimeline::NextMarkerActionTriggered()
{
    const TimeAxis& axis = FrameStrip1->axis();
    const auto index = markerAfter(sequence().markers(), axis.startMs(sequence().selected()));
    if (index)
        MarkerBar1MarkerClicked(*index);
}
