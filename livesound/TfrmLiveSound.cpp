#include "TfrmLiveSound.h"

#include "HandlerGuard.h"
#include "LiveParamPanel.h"
#include "ParamControls.h"
#include "PreviewHold.h"
#include "ProgramSettings.h"
#include "SelectionCommands.h"
#include "Sequence.h"
#include "SequenceDocument.h"
#include "TfrmLEDProject.h"
#include "UserDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Faster than a block, so a block never waits long for the timer.
constexpr int TimerMs = 5;
// What the window keeps when it falls behind; older sound is dropped.
constexpr int MostPendingSeconds = 1;

QString caption()
{
    return QStringLiteral("Live sound");
}

QString framesText(int count)
{
    return count == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(count);
}

// The settings' group and keys.
const QString Group = QStringLiteral("liveSound");
constexpr const char* KeyInput = "input";
constexpr const char* KeyGain = "gain"; // "auto" or the fixed gain in dB
constexpr const char* KeyDelay = "delayMs";
constexpr const char* KeyEffect = "effect";
constexpr const char* KeySwitch = "switchOnBeats";
constexpr const char* KeyBars = "switchBars";
const QString ParamsGroup = QStringLiteral("params");

} // namespace

const std::vector<int>& TfrmLiveSound::gainSteps()
{
    static const std::vector<int> steps{-12, -6, 0, 6, 12, 18, 24, 30, 36};
    return steps;
}

TfrmLiveSound::TfrmLiveSound(TfrmLEDProject& mainWindow, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(mainWindow), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmLiveSound"));
    setWindowTitle(caption());

    ComboInput = new QComboBox(this);
    ButtonRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    CheckBoxListen = new QCheckBox(QStringLiteral("Listen"), this);
    Level = new QProgressBar(this);
    Level->setRange(0, 100);
    Level->setValue(0);
    Level->setAccessibleName(QStringLiteral("Level"));
    ComboGain = new QComboBox(this);
    ComboGain->addItem(QStringLiteral("Auto"));
    for (int db : gainSteps())
        ComboGain->addItem(QStringLiteral("%1%2 dB").arg(db > 0 ? "+" : "").arg(db));
    SpinDelay = new QSpinBox(this);
    SpinDelay->setRange(0, effects::AnalysisSettings::MaxDelayMs);
    SpinDelay->setSingleStep(10);
    ComboEffect = new QComboBox(this);
    for (const effects::LiveEffect* e : effects::liveEffects())
        ComboEffect->addItem(e->title(), e->name());
    ComboEffect->setCurrentIndex(1); // Columns: the one that shows most of the music
    StackParams = new LiveParamPanel(this);
    StackParams->showEffect(ComboEffect->currentIndex());
    CheckBoxSwitchOnBeats = new QCheckBox(QStringLiteral("Switch on beats"), this);
    SpinBars = new QSpinBox(this);
    SpinBars->setRange(1, effects::BeatSwitch::MostBars);
    SpinBars->setValue(m_switch.bars());
    SpinBars->setPrefix(QStringLiteral("every "));
    SpinBars->setSuffix(QStringLiteral(" bars"));
    SpinBars->setAccessibleName(QStringLiteral("every N bars"));
    SpinBars->setKeyboardTracking(false);
    LabelTempo = new QLabel(QStringLiteral("–"), this);
    BeatLight = new QLabel(this);
    BeatLight->setFixedSize(16, 16);
    BeatLight->setAccessibleName(QStringLiteral("Beat"));
    ButtonTap = new QPushButton(QStringLiteral("Tap"), this);
    CheckBoxRecord = new QCheckBox(QStringLiteral("Record"), this);
    CheckBoxRecord->setEnabled(false); // until an animation is attached
    LabelMessage = new QLabel(this);
    LabelMessage->setWordWrap(true);
    LabelMessage->setTextFormat(Qt::PlainText);
    LiveTimer = new QTimer(this);
    LiveTimer->setInterval(TimerMs);

    ComboInput->setObjectName(QStringLiteral("ComboInput"));
    ButtonRefresh->setObjectName(QStringLiteral("ButtonRefresh"));
    CheckBoxListen->setObjectName(QStringLiteral("CheckBoxListen"));
    Level->setObjectName(QStringLiteral("Level"));
    ComboGain->setObjectName(QStringLiteral("ComboGain"));
    SpinDelay->setObjectName(QStringLiteral("SpinDelay"));
    ComboEffect->setObjectName(QStringLiteral("ComboEffect"));
    StackParams->setObjectName(QStringLiteral("StackParams"));
    CheckBoxSwitchOnBeats->setObjectName(QStringLiteral("CheckBoxSwitchOnBeats"));
    SpinBars->setObjectName(QStringLiteral("SpinBars"));
    CheckBoxRecord->setObjectName(QStringLiteral("CheckBoxRecord"));
    LabelTempo->setObjectName(QStringLiteral("LabelTempo"));
    BeatLight->setObjectName(QStringLiteral("BeatLight"));
    ButtonTap->setObjectName(QStringLiteral("ButtonTap"));
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    LiveTimer->setObjectName(QStringLiteral("LiveTimer"));

    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(ComboInput, 1);
    inputRow->addWidget(ButtonRefresh);
    auto* tempoRow = new QHBoxLayout;
    tempoRow->addWidget(LabelTempo, 1);
    tempoRow->addWidget(BeatLight);
    tempoRow->addWidget(ButtonTap);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Input"), inputRow);
    form->addRow(QString(), CheckBoxListen);
    form->addRow(QStringLiteral("Level"), Level);
    form->addRow(QStringLiteral("Gain"), ComboGain);
    form->addRow(QStringLiteral("Delay (ms)"), SpinDelay);
    form->addRow(QStringLiteral("Effect"), ComboEffect);
    form->addRow(QString(), StackParams);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(CheckBoxSwitchOnBeats);
    switchRow->addWidget(SpinBars);
    switchRow->addStretch(1);
    form->addRow(QString(), switchRow);
    form->addRow(QStringLiteral("Tempo"), tempoRow);
    form->addRow(QString(), CheckBoxRecord);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(LabelMessage);
    column->addStretch(1);

    LiveSoundAction = new QAction(QStringLiteral("Live sound ..."), this);
    LiveSoundAction->setObjectName(QStringLiteral("LiveSoundAction"));
    if (m_main.ExtrasMenu)
        m_main.ExtrasMenu->addAction(LiveSoundAction);

    using T = TfrmLiveSound;
    connectHandler(LiveSoundAction, &QAction::triggered, this, &T::LiveSoundActionTriggered);
    connectHandler(ButtonRefresh, &QPushButton::clicked, this, &T::ButtonRefreshClick);
    connectHandler(CheckBoxListen, &QCheckBox::toggled, this, &T::CheckBoxListenChange);
    connectHandler(ComboGain, &QComboBox::currentIndexChanged, this, &T::ComboGainChange);
    connectHandler(SpinDelay, &QSpinBox::valueChanged, this, &T::SpinDelayChange);
    connectHandler(ComboInput, &QComboBox::currentIndexChanged, this, &T::ComboInputChange);
    connectHandler(ComboEffect, &QComboBox::currentIndexChanged, this, &T::ComboEffectChange);
    for (QWidget* w : StackParams->controls())
        paramcontrols::connectChange(w, this, &T::ParameterChange);
    connectHandler(CheckBoxSwitchOnBeats, &QCheckBox::toggled, this,
                   &T::CheckBoxSwitchOnBeatsChange);
    connectHandler(SpinBars, &QSpinBox::valueChanged, this, &T::SpinBarsChange);
    connectHandler(ButtonTap, &QPushButton::clicked, this, &T::ButtonTapClick);
    connectHandler(CheckBoxRecord, &QCheckBox::toggled, this, &T::CheckBoxRecordChange);
    connectHandler(LiveTimer, &QTimer::timeout, this, &T::LiveTimerTimer);
    // The editor ended the show itself: an edit there, playback or sound mode.
    connect(&m_main, &TfrmLEDProject::previewEnded, this, [this] {
        if (listening())
            runGuarded([this] {
                stopListening(QStringLiteral("Listening ended by an edit, the animation playing "
                                             "or sound mode."));
            });
    });

    loadSettings();
    resize(380, 420);
}

void TfrmLiveSound::attachAnimation(SequenceDocument& document, QUndoStack& undoStack)
{
    m_document = &document;
    m_undoStack = &undoStack;
    CheckBoxRecord->setEnabled(true);
}

TfrmLiveSound::~TfrmLiveSound()
{
    LiveTimer->stop();
    m_source.stop();
}

void TfrmLiveSound::LiveSoundActionTriggered()
{
    // The layer is looked at when the window is first wanted, not at start-up. One without
    // the recording calls leaves the window's controls off, saying why.
    const QString reason = LiveSource::unavailableReason();
    for (QWidget* control :
         {static_cast<QWidget*>(ComboInput), static_cast<QWidget*>(ButtonRefresh),
          static_cast<QWidget*>(CheckBoxListen)}) {
        control->setToolTip(reason);
        if (!reason.isEmpty())
            control->setEnabled(false);
    }
    LabelMessage->setText(reason);
    if (reason.isEmpty() && ComboInput->count() == 0)
        ButtonRefreshClick();
    show();
    raise();
    activateWindow();
}

void TfrmLiveSound::closeEvent(QCloseEvent* event)
{
    stopListening();
    hide();
    event->ignore();
}

void TfrmLiveSound::ButtonRefreshClick()
{
    const QString chosen = ComboInput->currentText();
    m_inputs = LiveSource::inputs();
    const QSignalBlocker quiet(ComboInput);
    ComboInput->clear();
    if (m_inputs.empty()) {
        ComboInput->addItem(QStringLiteral("No inputs: is a sound server running?"));
        ComboInput->setEnabled(false);
        CheckBoxListen->setEnabled(false);
        return;
    }
    ComboInput->setEnabled(true);
    CheckBoxListen->setEnabled(true);
    // The one chosen now, else the one an earlier run kept.
    const QString wanted = chosen.isEmpty() ? m_savedInput : chosen;
    int keep = -1;
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        ComboInput->addItem(m_inputs[i].name);
        if (m_inputs[i].name == wanted)
            keep = static_cast<int>(i);
    }
    ComboInput->setCurrentIndex(keep >= 0 ? keep : LiveSource::preferredInput(m_inputs));
}

void TfrmLiveSound::CheckBoxListenChange(bool checked)
{
    if (checked)
        startListening();
    else
        stopListening();
}

void TfrmLiveSound::startListening()
{
    const auto refuse = [this](const QString& why) {
        const QSignalBlocker quiet(CheckBoxListen);
        CheckBoxListen->setChecked(false);
        LabelMessage->setText(why);
    };
    if (m_main.editingLocked())
        return refuse(QStringLiteral("Not while the animation plays."));
    if (m_main.soundModeHoldsCube())
        return refuse(QStringLiteral("Not while sound mode runs (\"Capture Sound to Cube\")."));
    if (m_main.previewing())
        return refuse(QStringLiteral("Not while the effects preview runs."));
    const int index = ComboInput->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_inputs.size())
        return refuse(QStringLiteral("Choose an input first."));
    QString error;
    if (!m_source.start(index, error))
        return refuse(error);
    m_listeningTo = m_inputs[static_cast<std::size_t>(index)].name;
    effects::AnalysisSettings settings;
    settings.rate = m_source.rate();
    settings.channels = m_source.channels();
    settings.delayMs = SpinDelay->value();
    const effects::LiveEffect& effect = chosenEffect();
    m_renderer =
        std::make_unique<effects::LiveRenderer>(effect, StackParams->params(effect), settings);
    applyGain();
    m_tempo = effects::LiveTempo();
    // The sound's time starts again at 0.
    m_beatLight.reset();
    m_switch.setOn(CheckBoxSwitchOnBeats->isChecked());
    m_soundMs = 0;
    m_lastBlockMs = 0;
    LabelMessage->clear();
    setPreviewHeld(m_main, QStringLiteral("No preview while the Live sound window listens."));
    LiveTimer->start();
}

void TfrmLiveSound::stopListening(const QString& why)
{
    LiveTimer->stop();
    const bool was = m_source.running();
    m_source.stop();
    m_renderer.reset();
    setPreviewHeld(m_main, {});
    {
        const QSignalBlocker quiet(CheckBoxListen);
        CheckBoxListen->setChecked(false);
    }
    Level->setValue(0);
    BeatLight->setStyleSheet({});
    if (!why.isEmpty())
        LabelMessage->setText(why);
    if (was)
        m_main.endPreview();
    // What was recorded is kept: the performance ended with the listening.
    if (m_recording)
        finishRecording(why);
}

void TfrmLiveSound::applyGain()
{
    if (!m_renderer)
        return;
    const int index = ComboGain->currentIndex();
    if (index <= 0)
        m_renderer->analyser().setGain(true, 0);
    else
        m_renderer->analyser().setGain(false, gainSteps()[static_cast<std::size_t>(index - 1)]);
}

const effects::LiveEffect& TfrmLiveSound::chosenEffect() const
{
    const effects::LiveEffect* effect =
        effects::liveEffectByName(ComboEffect->currentData().toString());
    return effect ? *effect : *effects::liveEffects().front();
}

void TfrmLiveSound::restartEffect()
{
    if (m_renderer)
        m_renderer->setEffect(chosenEffect(), StackParams->params(chosenEffect()));
}

void TfrmLiveSound::ComboGainChange(int)
{
    applyGain();
    saveSettings();
}

void TfrmLiveSound::SpinDelayChange(int value)
{
    if (m_renderer)
        m_renderer->analyser().setDelayMs(value);
    saveSettings();
}

void TfrmLiveSound::ComboInputChange(int)
{
    saveSettings();
}

void TfrmLiveSound::ComboEffectChange(int index)
{
    StackParams->showEffect(index);
    if (listening())
        restartEffect();
    saveSettings();
}

void TfrmLiveSound::ParameterChange()
{
    // Seen at once while listening: the effect starts over with the new values.
    if (listening())
        restartEffect();
    saveSettings();
}

void TfrmLiveSound::CheckBoxSwitchOnBeatsChange(bool checked)
{
    m_switch.setOn(checked);
    saveSettings();
}

void TfrmLiveSound::SpinBarsChange(int value)
{
    m_switch.setBars(value);
    saveSettings();
}

void TfrmLiveSound::switchEffect()
{
    const int next =
        effects::BeatSwitch::nextIndex(ComboEffect->currentIndex(), ComboEffect->count());
    {
        // The beat's choice, not the user's: the effect kept in the settings stays theirs.
        const QSignalBlocker quiet(ComboEffect);
        ComboEffect->setCurrentIndex(next);
    }
    StackParams->showEffect(next);
    restartEffect();
}

void TfrmLiveSound::CheckBoxRecordChange(bool checked)
{
    if (checked) {
        if (!m_document) {
            const QSignalBlocker quiet(CheckBoxRecord);
            CheckBoxRecord->setChecked(false);
            return;
        }
        m_recording.emplace(Sequence::MaxFrames - m_document->sequence().count());
        LabelMessage->setText(QStringLiteral("Recording ..."));
    } else if (m_recording) {
        finishRecording();
    }
}

void TfrmLiveSound::finishRecording(const QString& why)
{
    {
        const QSignalBlocker quiet(CheckBoxRecord);
        CheckBoxRecord->setChecked(false);
    }
    if (!m_recording)
        return;
    std::vector<effects::TimedCube> kept = m_recording->finish(m_soundMs + m_lastBlockMs);
    m_recording.reset();
    if (kept.empty()) {
        LabelMessage->setText(why.isEmpty() ? QStringLiteral("Nothing was recorded.") : why);
        return;
    }
    std::vector<Frame> frames;
    frames.reserve(kept.size());
    for (const effects::TimedCube& k : kept)
        frames.push_back({k.cube, static_cast<std::uint16_t>(k.durationMs)});
    const int count = static_cast<int>(frames.size());
    QUndoCommand* command = InsertFramesCommand::makeNamed(
        *m_document, m_document->sequence().selected() + 1, std::move(frames),
        QStringLiteral("Insert live recording (%1)").arg(framesText(count)));
    if (!command) {
        LabelMessage->setText(
            QStringLiteral("The animation holds at most %1 frames; the recording was not inserted.")
                .arg(Sequence::MaxFrames));
        return;
    }
    m_undoStack->push(command);
    const QString done = QStringLiteral("%1 recorded and inserted.").arg(framesText(count));
    LabelMessage->setText(why.isEmpty() ? done : why + QLatin1Char(' ') + done);
}

void TfrmLiveSound::ButtonTapClick()
{
    if (!m_renderer)
        return;
    // Taps on the sound's own clock (what has been captured), as the beats are.
    m_tempo.tap(m_soundMs);
    if (m_tempo.tapped())
        LabelTempo->setText(QStringLiteral("%1 BPM (tapped)").arg(std::lround(m_tempo.bpm())));
}

void TfrmLiveSound::LiveTimerTimer()
{
    if (!m_renderer)
        return;
    if (m_source.gone()) {
        const QString name = m_listeningTo;
        stopListening(QStringLiteral("The input %1 is gone").arg(name));
        m_dialogs.showMessage(this, caption(), QStringLiteral("The input %1 is gone").arg(name),
                              MessageIcon::Warning);
        return;
    }
    m_pulled.clear();
    const int frames = m_source.pull(m_pulled);
    // Fallen far behind (the program was busy): only the newest sound is worth showing.
    const int most = m_source.rate() * MostPendingSeconds;
    const int skip = std::max(0, frames - most) * m_source.channels();
    const std::vector<effects::LiveFrame> shown =
        m_renderer->feed(m_pulled.data() + skip, std::min(frames, most));
    if (shown.empty())
        return;
    m_cube = shown.back().cube;
    m_soundMs = shown.back().analysis.timeMs;
    m_lastBlockMs = shown.back().analysis.blockMs;
    bool switchNow = false;
    for (const effects::LiveFrame& f : shown) {
        const bool beat = m_tempo.feed(f.analysis);
        if (beat)
            m_beatLight.beat();
        switchNow = m_switch.beat(beat) || switchNow;
    }
    if (!showFrame(shown.back().analysis))
        return;
    if (m_recording && !m_recording->add(m_cube, m_soundMs))
        finishRecording(QStringLiteral("Recording stopped: the animation holds at most %1 frames.")
                            .arg(Sequence::MaxFrames));
    // From the next block on; this one was drawn by the effect it started with.
    if (switchNow)
        switchEffect();
}

bool TfrmLiveSound::showFrame(const effects::AnalysisFrame& frame)
{
    Level->setValue(std::clamp(static_cast<int>(std::lround(frame.rawLevel * 100)), 0, 100));
    BeatLight->setStyleSheet(m_beatLight.show(frame.timeMs)
                                 ? QStringLiteral("background: #ffcc00; border-radius: 8px;")
                                 : QString());
    if (m_tempo.tapped())
        LabelTempo->setText(QStringLiteral("%1 BPM (tapped)").arg(std::lround(m_tempo.bpm())));
    else if (frame.tempoBpm > 0)
        LabelTempo->setText(QStringLiteral("%1 BPM").arg(std::lround(frame.tempoBpm)));
    if (!m_main.showPreviewFrame(m_cube)) {
        stopListening(QStringLiteral("Not while the animation plays or sound mode runs."));
        return false;
    }
    return true;
}

void TfrmLiveSound::loadSettings()
{
    QSettings s = programSettings();
    s.beginGroup(Group);
    // The program's own restoring: no handler runs, and listening never starts from here.
    const QSignalBlocker quietGain(ComboGain), quietDelay(SpinDelay), quietEffect(ComboEffect),
        quietSwitch(CheckBoxSwitchOnBeats), quietBars(SpinBars);
    m_savedInput = s.value(QLatin1String(KeyInput)).toString().left(1000);
    const QString gain = s.value(QLatin1String(KeyGain)).toString();
    const auto& steps = gainSteps();
    bool ok = false;
    const int db = gain.toInt(&ok);
    const auto step = std::find(steps.begin(), steps.end(), db);
    ComboGain->setCurrentIndex(
        ok && step != steps.end() ? static_cast<int>(step - steps.begin()) + 1 : 0);
    SpinDelay->setValue(readInt(s, KeyDelay, 0, 0, effects::AnalysisSettings::MaxDelayMs));
    const int effect = ComboEffect->findData(s.value(QLatin1String(KeyEffect)).toString());
    if (effect >= 0)
        ComboEffect->setCurrentIndex(effect);
    StackParams->showEffect(ComboEffect->currentIndex());
    CheckBoxSwitchOnBeats->setChecked(s.value(QLatin1String(KeySwitch)).toBool());
    SpinBars->setValue(readInt(s, KeyBars, 4, 1, effects::BeatSwitch::MostBars));
    m_switch.setBars(SpinBars->value());
    m_switch.setOn(CheckBoxSwitchOnBeats->isChecked());
    s.beginGroup(ParamsGroup);
    for (const effects::LiveEffect* e : effects::liveEffects())
        for (const effects::ParamSpec& spec : e->params()) {
            const QVariant v = s.value(e->name() + QLatin1Char('/') + spec.key);
            if (v.isValid())
                StackParams->setValueText(e->name(), spec.key, v.toString().left(1000));
        }
}

void TfrmLiveSound::saveSettings() const
{
    QSettings s = programSettings();
    s.beginGroup(Group);
    const QString input = ComboInput->isEnabled() ? ComboInput->currentText() : m_savedInput;
    if (!input.isEmpty())
        s.setValue(QLatin1String(KeyInput), input);
    const int gain = ComboGain->currentIndex();
    s.setValue(QLatin1String(KeyGain),
               gain <= 0 ? QStringLiteral("auto")
                         : QString::number(gainSteps()[static_cast<std::size_t>(gain - 1)]));
    s.setValue(QLatin1String(KeyDelay), SpinDelay->value());
    s.setValue(QLatin1String(KeyEffect), ComboEffect->currentData().toString());
    s.setValue(QLatin1String(KeySwitch), CheckBoxSwitchOnBeats->isChecked());
    s.setValue(QLatin1String(KeyBars), SpinBars->value());
    s.beginGroup(ParamsGroup);
    for (const effects::LiveEffect* e : effects::liveEffects())
        for (const effects::ParamSpec& spec : e->params())
            s.setValue(e->name() + QLatin1Char('/') + spec.key,
                       StackParams->valueText(e->name(), spec.key));
}
