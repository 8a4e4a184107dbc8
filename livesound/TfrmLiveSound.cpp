#include "TfrmLiveSound.h"

#include "HandlerGuard.h"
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
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Faster than a block, so a block never waits long for the timer.
constexpr int TimerMs = 5;
// What the window keeps when it falls behind; older sound is dropped.
constexpr int MostPendingSeconds = 1;
constexpr double BeatLightMs = 100;

QString caption()
{
    return QStringLiteral("Live sound");
}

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
    LabelTempo = new QLabel(QStringLiteral("–"), this);
    BeatLight = new QLabel(this);
    BeatLight->setFixedSize(16, 16);
    BeatLight->setAccessibleName(QStringLiteral("Beat"));
    ButtonTap = new QPushButton(QStringLiteral("Tap"), this);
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
    form->addRow(QStringLiteral("Tempo"), tempoRow);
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
    connectHandler(ComboEffect, &QComboBox::currentIndexChanged, this, &T::ComboEffectChange);
    connectHandler(ButtonTap, &QPushButton::clicked, this, &T::ButtonTapClick);
    connectHandler(LiveTimer, &QTimer::timeout, this, &T::LiveTimerTimer);
    // The editor ended the show itself: an edit there, playback or sound mode.
    connect(&m_main, &TfrmLEDProject::previewEnded, this, [this] {
        if (listening())
            runGuarded([this] {
                stopListening(QStringLiteral("Listening ended by an edit, the animation playing "
                                             "or sound mode."));
            });
    });

    resize(380, 300);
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
    int keep = -1;
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        ComboInput->addItem(m_inputs[i].name);
        if (m_inputs[i].name == chosen)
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
    m_renderer = std::make_unique<effects::LiveRenderer>(effect, effects::Params::defaults(effect),
                                                         settings);
    applyGain();
    m_taps.clear();
    LabelMessage->clear();
    LiveTimer->start();
}

void TfrmLiveSound::stopListening(const QString& why)
{
    LiveTimer->stop();
    const bool was = m_source.running();
    m_source.stop();
    m_renderer.reset();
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
        m_renderer->setEffect(chosenEffect(), effects::Params::defaults(chosenEffect()));
}

void TfrmLiveSound::ComboGainChange(int)
{
    applyGain();
}

void TfrmLiveSound::SpinDelayChange(int value)
{
    if (m_renderer)
        m_renderer->analyser().setDelayMs(value);
}

void TfrmLiveSound::ComboEffectChange(int)
{
    if (listening())
        restartEffect();
}

void TfrmLiveSound::ButtonTapClick()
{
    if (!m_renderer)
        return;
    // Taps on the sound's own clock (what has been captured), as the beats are.
    if (!m_taps.empty() && m_soundMs - m_taps.back() > 2000)
        m_taps.clear(); // a pause starts a new count
    m_taps.push_back(m_soundMs);
    if (m_taps.size() > 8)
        m_taps.erase(m_taps.begin());
    const double span = m_taps.size() >= 2 ? m_taps.back() - m_taps.front() : 0;
    if (span > 0)
        LabelTempo->setText(QStringLiteral("%1 BPM (tapped)")
                                .arg(std::lround(60000.0 * (m_taps.size() - 1) / span)));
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
    for (const effects::LiveFrame& f : shown)
        if (f.analysis.beat)
            m_beatLitUntilMs = f.analysis.timeMs + BeatLightMs;
    showFrame(shown.back().analysis);
}

void TfrmLiveSound::showFrame(const effects::AnalysisFrame& frame)
{
    Level->setValue(std::clamp(static_cast<int>(std::lround(frame.rawLevel * 100)), 0, 100));
    BeatLight->setStyleSheet(frame.timeMs < m_beatLitUntilMs
                                 ? QStringLiteral("background: #ffcc00; border-radius: 8px;")
                                 : QString());
    if (frame.tempoBpm > 0)
        LabelTempo->setText(QStringLiteral("%1 BPM").arg(std::lround(frame.tempoBpm)));
    if (!m_main.showPreviewFrame(m_cube))
        stopListening(QStringLiteral("Not while the animation plays or sound mode runs."));
}
