// The animation's song: chosen in File, drawn under the strip with its beats, played with the
// frames on one clock (the song's heard position), and the beats used to time frames.
#include "TfrmTimeline.h"

#include "BeatFit.h"
#include "BeatGridEdit.h"
#include "FrameStrip.h"
#include "HandlerGuard.h"
#include "LayerSong.h"
#include "SequenceCommands.h"
#include "SoundAnalysisJob.h"
#include "SoundLane.h"
#include "StripGeometry.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Where the play head is redrawn while playing; frames themselves go by the player.
constexpr int PlayHeadRefreshMs = 30;

// The undo text of choosing and removing the song.
const QString SoundUndoText = QStringLiteral("Sound");
const QString NoSoundUndoText = QStringLiteral("No sound");

// The song as one undo step: choosing it and removing it both change the document.
class SetSoundCommand : public SequenceCommand
{
public:
    // A corrected beat grid belongs to its song: a new song starts from its own analysis.
    using Apply = std::function<void(const QString&, const std::vector<double>&)>;
    SetSoundCommand(Apply apply, QString before, std::vector<double> gridBefore, QString after,
                    const QString& text)
        : SequenceCommand(text), m_apply(std::move(apply)), m_before(std::move(before)),
          m_gridBefore(std::move(gridBefore)), m_after(std::move(after))
    {
    }
    std::size_t bytes() const override
    {
        return sizeof(*this) + static_cast<std::size_t>(m_before.size() + m_after.size()) * 2 +
               m_gridBefore.capacity() * sizeof(double);
    }

private:
    void perform() override { m_apply(m_after, {}); }
    void revert() override { m_apply(m_before, m_gridBefore); }

    Apply m_apply;
    QString m_before;
    std::vector<double> m_gridBefore;
    QString m_after;
};

} // namespace

SoundAnalysis analyseSoundFile(const QString& path, const std::function<void(int)>& progress,
                               const std::atomic<bool>& cancel);

struct TfrmTimeline::SoundPart
{
    QString path;
    LayerSong song;
    std::unique_ptr<SoundAnalysisJob> job;
    SoundAnalysis analysis;
    bool analysed = false;
    QTimer playHead;
    StripPlayHead* stripHead = nullptr;
    // A slot's width per second: a few seconds of song in view, a default frame still wide
    // enough to show its first layers.
    double pxPerSecond = StripGeometry::SlotWidth;
    // Which pass of a playing animation the song was last started for, and the passes'
    // lengths in frames (the first runs from the selected frame), so that a new pass whose
    // first frames a busy machine passed over still starts the song over.
    std::int64_t pass = 0;
    std::int64_t firstPassFrames = 0;
    std::int64_t passFrames = 1;
};

void TfrmTimeline::SoundPartDeleter::operator()(SoundPart* part) const
{
    delete part;
}

void TfrmTimeline::buildSoundActions()
{
    m_sound.reset(new SoundPart);
    SoundLane1 = new SoundLane(*FrameStrip1, this);
    SoundLane1->setObjectName(QStringLiteral("SoundLane1"));
    SoundLane1->hide();
    m_sound->stripHead = new StripPlayHead(*FrameStrip1);
    if (auto* rows = qobject_cast<QVBoxLayout*>(layout()))
        rows->insertWidget(rows->indexOf(FrameStrip1) + 1, SoundLane1);

    MenuFile->addSeparator();
    SoundAction = MenuFile->addAction(QStringLiteral("Sound ..."));
    SoundAction->setObjectName(QStringLiteral("SoundAction"));
    NoSoundAction = MenuFile->addAction(QStringLiteral("No sound"));
    NoSoundAction->setObjectName(QStringLiteral("NoSoundAction"));
    MenuFile->setToolTipsVisible(true);

    MenuEdit->addSeparator();
    FitBeatsAction = MenuEdit->addAction(QStringLiteral("Fit durations to beats"));
    FitBeatsAction->setObjectName(QStringLiteral("FitBeatsAction"));
    FramePerBeatAction = MenuEdit->addAction(QStringLiteral("Frame per beat"));
    FramePerBeatAction->setObjectName(QStringLiteral("FramePerBeatAction"));
    FramePerHalfBeatAction = MenuEdit->addAction(QStringLiteral("Frame per half-beat"));
    FramePerHalfBeatAction->setObjectName(QStringLiteral("FramePerHalfBeatAction"));
    FramePerBarAction = MenuEdit->addAction(QStringLiteral("Frame per bar"));
    FramePerBarAction->setObjectName(QStringLiteral("FramePerBarAction"));

    TimeScaleAction = MenuView->addAction(QStringLiteral("Time scale"));
    TimeScaleAction->setObjectName(QStringLiteral("TimeScaleAction"));
    TimeScaleAction->setCheckable(true);

    using T = TfrmTimeline;
    connectHandler(SoundAction, &QAction::triggered, this, &T::SoundActionTriggered);
    connectHandler(NoSoundAction, &QAction::triggered, this, &T::NoSoundActionTriggered);
    connectHandler(FitBeatsAction, &QAction::triggered, this, &T::FitBeatsActionTriggered);
    connectHandler(FramePerBeatAction, &QAction::triggered, this,
                   &T::FramePerBeatActionTriggered);
    connectHandler(FramePerHalfBeatAction, &QAction::triggered, this,
                   &T::FramePerHalfBeatActionTriggered);
    connectHandler(FramePerBarAction, &QAction::triggered, this, &T::FramePerBarActionTriggered);
    // Toggled: a change from the keyboard or an assistive tool counts as a click does.
    connectHandler(TimeScaleAction, &QAction::toggled, this, &T::TimeScaleActionToggled);
    connectHandler(SoundLane1, &SoundLane::frameChosen, this, &T::SoundLane1FrameChosen);
    buildBeatActions();

    m_sound->playHead.setInterval(PlayHeadRefreshMs);
    connect(&m_sound->playHead, &QTimer::timeout, this, [this] {
        if (!playing())
            return;
        const PlaybackPacer::Position& p = m_player.position();
        const double into = std::chrono::duration<double, std::milli>(m_clock.now() - p.shownFrom).count();
        const double frameStart = static_cast<double>(FrameStrip1->axis().startMs(p.frame));
        const double frameEnd = frameStart + sequence().frame(p.frame).durationMs;
        const double ms = std::min(frameStart + std::max(0.0, into), frameEnd);
        SoundLane1->setPlayHead(ms);
        m_sound->stripHead->setPlayHead(ms);
    });

    refreshSoundControls();
}

QString TfrmTimeline::soundPath() const
{
    return m_sound->path;
}

bool TfrmTimeline::soundAnalysed() const
{
    return m_sound->analysed;
}

std::optional<double> TfrmTimeline::soundHeardSeconds() const
{
    return m_sound->song.heardSeconds();
}

void TfrmTimeline::refreshSoundControls()
{
    // The layer may come or go (the music window loads it), so the reason is asked each time.
    const QString why = LayerSong::unavailableReason();
    const bool layer = why.isEmpty();
    const bool free = cubeFree();
    SoundAction->setToolTip(why);
    NoSoundAction->setToolTip(why);
    SoundAction->setEnabled(layer && !playing());
    NoSoundAction->setEnabled(layer && !playing() && !m_sound->path.isEmpty());
    const std::vector<double> known = songBeats();
    const bool beats = !known.empty();
    // Once read, the song's tempo beside the lane and in the status line, or why the beat
    // items are off.
    const bool readWithoutBeat = m_sound->analysed && !beats;
    const QString noBeat =
        readWithoutBeat
            ? QStringLiteral("No steady beat found in %1").arg(QFileInfo(m_sound->path).fileName())
            : QString();
    for (QAction* a :
         {FitBeatsAction, FramePerBeatAction, FramePerHalfBeatAction, FramePerBarAction}) {
        a->setEnabled(free && beats);
        a->setToolTip(noBeat);
    }
    MenuEdit->setToolTipsVisible(true);
    // A grid the user corrected shows its own tempo.
    const double bpm =
        sequence().beatGrid().empty() ? m_sound->analysis.bpm : vellmoor::beats::tempoOf(known);
    const QString tempo = beats             ? QStringLiteral("%1 BPM").arg(bpm, 0, 'f', 1)
                          : readWithoutBeat ? QStringLiteral("No steady beat")
                                            : QString();
    SoundLane1->setTempoText(tempo);
    SoundLane1->setToolTip(noBeat);
    // The tempo sits between the frame's own text and the selection's count, which the
    // keyboard user listens for at the end.
    const Sequence& s = sequence();
    const QString status = timelineStatusText(s.selected(), s.count(), s.totalMs());
    LabelStatus->setText((tempo.isEmpty() ? status : status + QStringLiteral(" \u00b7 ") + tempo) +
                         selectionStatusText(m_selection.size(), m_selection.count()));
    refreshBeatControls();
}

std::vector<double> TfrmTimeline::songBeats() const
{
    if (m_sound->path.isEmpty())
        return {};
    if (!sequence().beatGrid().empty())
        return sequence().beatGrid();
    if (m_sound->analysed && m_sound->analysis.confident)
        return m_sound->analysis.beatsMs;
    return {};
}

double TfrmTimeline::songLengthMs() const
{
    const SoundPart& s = *m_sound;
    if (s.analysed && s.analysis.peaksPerSecond > 0)
        return static_cast<double>(s.analysis.peaks.size()) * 1000.0 / s.analysis.peaksPerSecond;
    return static_cast<double>(FrameStrip1->axis().totalMs());
}

void TfrmTimeline::SoundActionTriggered()
{
    if (playing())
        return;
    SoundDialog1.filter = QStringLiteral("Sound (*.wav;*.mp3;*.ogg)|*.wav;*.mp3;*.ogg");
    SoundDialog1.options =
        FileDialog::Option::HideReadOnly | FileDialog::Option::FileMustExist |
        FileDialog::Option::EnableSizing;
    if (!SoundDialog1.execute(m_dialogs, this))
        return;
    const QString path = QFileInfo(SoundDialog1.fileName).absoluteFilePath();
    if (path == m_sound->path)
        return;
    // A file the layer cannot play is refused before it becomes part of the animation.
    LayerSong probe;
    if (!probe.open(path)) {
        m_dialogs.showMessage(this, windowTitle(),
                              QStringLiteral("The sound \"%1\" cannot be played.")
                                  .arg(QFileInfo(path).fileName()),
                              MessageIcon::Warning);
        return;
    }
    probe.close();
    push(new SetSoundCommand(
        [this](const QString& p, const std::vector<double>& grid) {
            sequence().setBeatGrid(grid);
            setDocumentSound(p);
        },
        m_sound->path, sequence().beatGrid(), path, SoundUndoText));
}

void TfrmTimeline::NoSoundActionTriggered()
{
    if (playing() || m_sound->path.isEmpty())
        return;
    push(new SetSoundCommand(
        [this](const QString& p, const std::vector<double>& grid) {
            sequence().setBeatGrid(grid);
            setDocumentSound(p);
        },
        m_sound->path, sequence().beatGrid(), {}, NoSoundUndoText));
}

void TfrmTimeline::setDocumentSound(const QString& path)
{
    sequence().setSoundPath(path);
    applySound(path);
    refreshControls();
}

void TfrmTimeline::syncSoundWithDocument()
{
    // Opening, undo and redo replace the animation and its song with it.
    if (m_sound && sequence().soundPath() != m_sound->path)
        applySound(sequence().soundPath());
}

void TfrmTimeline::checkOpenedSound(Sequence& opened, const QString& file)
{
    const QString sound = opened.soundPath();
    if (sound.isEmpty())
        return;
    const QString name = QFileInfo(sound).fileName();
    if (!QFileInfo(sound).isFile()) {
        // Said once, here: the animation then has no song, so nothing asks again.
        m_dialogs.showMessage(this, windowTitle(),
                              QStringLiteral("The sound \"%1\" of \"%2\" is missing; the "
                                             "animation opens without it.")
                                  .arg(name, QFileInfo(file).fileName()),
                              MessageIcon::Warning);
        opened.setSoundPath({});
        return;
    }
    // A player's sequence names its song for the player; the animation takes it if wanted.
    if (!file.endsWith(QStringLiteral(".ledseq"), Qt::CaseInsensitive) &&
        !m_dialogs.askYesNo(this, windowTitle(),
                            QStringLiteral("\"%1\" is made to the song \"%2\". Play the "
                                           "animation with it?")
                                .arg(QFileInfo(file).fileName(), name)))
        opened.setSoundPath({});
}

void TfrmTimeline::applySound(const QString& path)
{
    if (playing())
        endPlayback();
    SoundPart& s = *m_sound;
    s.job.reset(); // a song being read for the last sound is of no use any more
    s.song.close();
    s.analysis = {};
    s.analysed = false;
    SoundLane1->clear();
    FrameStrip1->setBeats({});
    const bool hadSound = !s.path.isEmpty();
    s.path = path;
    if (path.isEmpty()) {
        SoundLane1->hide();
        if (hadSound)
            TimeScaleAction->setChecked(false);
        refreshSoundControls();
        return;
    }
    s.song.open(path);
    SoundLane1->show();
    if (!hadSound)
        TimeScaleAction->setChecked(true);
    startSoundAnalysis();
    refreshSoundControls();
}

void TfrmTimeline::startSoundAnalysis()
{
    SoundPart& s = *m_sound;
    if (s.path.isEmpty() || s.analysed || s.job)
        return;
    SoundLane1->setProgress(0);
    s.job = std::make_unique<SoundAnalysisJob>(
        [path = s.path](const std::function<void(int)>& progress, const std::atomic<bool>& cancel) {
            return analyseSoundFile(path, progress, cancel);
        });
    connect(s.job.get(), &SoundAnalysisJob::progress, SoundLane1,
            [this](int percent) { SoundLane1->setProgress(percent); });
    connect(s.job.get(), &SoundAnalysisJob::finished, this, [this](const SoundAnalysis& result) {
        SoundPart& part = *m_sound;
        part.job.reset();
        SoundLane1->setProgress(std::nullopt);
        if (!result.error.isEmpty())
            return;
        part.analysis = result;
        part.analysed = true;
        SoundLane1->setEnvelope(result.peaks, result.peaksPerSecond);
        SoundLane1->setBeats(songBeats());
        FrameStrip1->setBeats(songBeats());
        refreshSoundControls();
    });
}

void TfrmTimeline::cancelSoundAnalysis()
{
    if (m_sound->job) {
        m_sound->job.reset();
        SoundLane1->setProgress(std::nullopt);
    }
}

void TfrmTimeline::TimeScaleActionToggled(bool checked)
{
    FrameStrip1->setTimeScale(checked ? m_sound->pxPerSecond : 0);
}

void TfrmTimeline::SoundLane1FrameChosen(int frame)
{
    FrameStrip1FrameChosen(frame);
}

void TfrmTimeline::soundPlaybackStarting()
{
    SoundPart& s = *m_sound;
    if (!s.song.isOpen())
        return;
    const double from =
        static_cast<double>(FrameStrip1->axis().startMs(sequence().selected())) / 1000.0;
    s.pass = 0;
    s.passFrames = sequence().count();
    s.firstPassFrames = sequence().count() - sequence().selected();
    // A song that ends before the selected frame stays silent; the frames go on by the clock.
    if (s.song.play(from))
        m_clock.follow(s.song, m_clock.now(), from);
    s.playHead.start();
}

void TfrmTimeline::soundFrameShown()
{
    SoundPart& s = *m_sound;
    const PlaybackPacer::Position& p = m_player.position();
    // A loop's new pass: the song starts over with the first frame, and the clock follows it
    // from that pass's start. Should the first frames have been passed over, it starts where
    // the frame shown now starts.
    const std::int64_t pass =
        p.step < s.firstPassFrames ? 0 : 1 + (p.step - s.firstPassFrames) / s.passFrames;
    if (s.song.isOpen() && pass > s.pass) {
        s.pass = pass;
        const double from = static_cast<double>(FrameStrip1->axis().startMs(p.frame)) / 1000.0;
        if (s.song.play(from))
            m_clock.follow(s.song, p.shownFrom, from);
    }
}

void TfrmTimeline::soundPlaybackEnded()
{
    SoundPart& s = *m_sound;
    s.playHead.stop();
    s.song.stop();
    m_clock.release();
    SoundLane1->setPlayHead(std::nullopt);
    s.stripHead->setPlayHead(std::nullopt);
}

void TfrmTimeline::FitBeatsActionTriggered()
{
    if (!cubeFree() || songBeats().empty())
        return;
    std::vector<int> durations;
    durations.reserve(static_cast<std::size_t>(sequence().count()));
    for (const Frame& f : sequence().frames())
        durations.push_back(f.durationMs);
    std::vector<std::size_t> chosen;
    for (const int frame : m_selection.indexes())
        chosen.push_back(static_cast<std::size_t>(frame));
    const std::vector<int> fitted =
        vellmoor::beats::fitDurationsToBeats(durations, chosen, songBeats());
    if (fitted == durations)
        return;
    // The whole strip as one step: its pictures are shared, not copied.
    Sequence after = sequence();
    for (int i = 0; i < after.count(); ++i)
        if (fitted[static_cast<std::size_t>(i)] != durations[static_cast<std::size_t>(i)])
            after.setDuration(i, static_cast<std::uint16_t>(fitted[static_cast<std::size_t>(i)]));
    push(new ReplaceSequenceCommand(m_document, std::move(after), FitBeatsAction->text()));
}

void TfrmTimeline::FramePerBeatActionTriggered()
{
    makeFramesOnBeats(vellmoor::beats::BeatDivision::Beat, FramePerBeatAction->text());
}

void TfrmTimeline::FramePerHalfBeatActionTriggered()
{
    makeFramesOnBeats(vellmoor::beats::BeatDivision::HalfBeat, FramePerHalfBeatAction->text());
}

void TfrmTimeline::FramePerBarActionTriggered()
{
    makeFramesOnBeats(vellmoor::beats::BeatDivision::Bar, FramePerBarAction->text());
}

void TfrmTimeline::makeFramesOnBeats(vellmoor::beats::BeatDivision division, const QString& step)
{
    if (!cubeFree() || songBeats().empty())
        return;
    const std::vector<int> durations = vellmoor::beats::framesOnBeats(songBeats(), division);
    if (durations.empty())
        return;
    std::vector<Frame> frames;
    frames.reserve(std::min<std::size_t>(durations.size(), Sequence::MaxFrames));
    for (const int d : durations) {
        if (frames.size() == static_cast<std::size_t>(Sequence::MaxFrames))
            break;
        frames.push_back({SharedCube(), static_cast<std::uint16_t>(d)});
    }
    Sequence made(std::move(frames));
    made.setSoundPath(sequence().soundPath());
    made.setBeatGrid(sequence().beatGrid());
    made.setMarkers(sequence().markers());
    push(new ReplaceSequenceCommand(m_document, std::move(made), step));
}
