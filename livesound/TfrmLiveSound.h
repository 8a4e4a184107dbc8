#pragma once

#include "BeatLight.h"
#include "LiveAnalysis.h"
#include "LiveEffect.h"
#include "LiveRecording.h"
#include "LiveRender.h"
#include "LiveSource.h"
#include "LiveTempo.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QUndoStack;
class LiveParamPanel;
class SequenceDocument;
class TfrmLEDProject;
class UserDialogs;

// The "Live sound" window: what the computer plays, a microphone or the line-in drives a live
// effect through the editor (grid, 3D view, connected cube, network send), the way the
// effects preview shows its frames. Non-modal; closing it hides it and stops listening; its
// choices stay. It adds its own item to the main window's "Extras" menu.
class TfrmLiveSound : public QWidget
{
    Q_OBJECT
public:
    TfrmLiveSound(TfrmLEDProject& mainWindow, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmLiveSound() override;

    // Components.
    QAction* LiveSoundAction = nullptr; // "Extras" › "Live sound ..."
    QComboBox* ComboInput = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QCheckBox* CheckBoxListen = nullptr;
    QProgressBar* Level = nullptr;
    QComboBox* ComboGain = nullptr;
    QSpinBox* SpinDelay = nullptr;
    QComboBox* ComboEffect = nullptr;
    LiveParamPanel* StackParams = nullptr; // the chosen effect's parameters
    QCheckBox* CheckBoxSwitchOnBeats = nullptr;
    QSpinBox* SpinBars = nullptr; // "every N bars"
    QLabel* LabelTempo = nullptr;
    QLabel* BeatLight = nullptr;
    QPushButton* ButtonTap = nullptr;
    QCheckBox* CheckBoxRecord = nullptr;
    QLabel* LabelMessage = nullptr; // why listening is off or was refused
    QTimer* LiveTimer = nullptr;

    // Handlers.
    void LiveSoundActionTriggered();
    void ButtonRefreshClick();
    void CheckBoxListenChange(bool checked);
    void ComboGainChange(int index);
    void SpinDelayChange(int value);
    void ComboInputChange(int index);
    void ComboEffectChange(int index);
    void ParameterChange();
    void CheckBoxSwitchOnBeatsChange(bool checked);
    void SpinBarsChange(int value);
    void ButtonTapClick();
    void CheckBoxRecordChange(bool checked);
    void LiveTimerTimer();

    bool listening() const { return m_source.running(); }
    // Where "Record" inserts its frames; without it, Record stays off.
    void attachAnimation(SequenceDocument& document, QUndoStack& undoStack);
    // The tempo beats and the beat light go by.
    const effects::LiveTempo& tempo() const { return m_tempo; }
    // The gain combo's entries after "Auto", in dB.
    static const std::vector<int>& gainSteps();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startListening();
    void stopListening(const QString& why = {});
    void applyGain();
    void restartEffect();
    const effects::LiveEffect& chosenEffect() const;
    bool showFrame(const effects::AnalysisFrame& frame);
    void switchEffect();
    void finishRecording(const QString& why = {});
    void loadSettings();
    void saveSettings() const;

    TfrmLEDProject& m_main;
    UserDialogs& m_dialogs;
    LiveSource m_source;
    std::vector<LiveInput> m_inputs;
    QString m_listeningTo;
    std::unique_ptr<effects::LiveRenderer> m_renderer;
    std::vector<float> m_pulled; // captured samples taken from the layer this tick
    CubeBuffer m_cube{};
    double m_soundMs = 0;       // sound analysed since listening started
    double m_lastBlockMs = 0;
    effects::LiveTempo m_tempo; // on that clock
    effects::BeatSwitch m_switch;
    effects::BeatLight m_beatLight{100};
    SequenceDocument* m_document = nullptr;
    QUndoStack* m_undoStack = nullptr;
    std::optional<effects::LiveRecording> m_recording;
    QString m_savedInput; // chosen in an earlier run, picked once the list is read
};
