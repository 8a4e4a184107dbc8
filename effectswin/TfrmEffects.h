#pragma once

#include "Effect.h"
#include "EffectsSettings.h"
#include "InsertProgress.h"
#include "PlaybackPacer.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QUndoStack;
class SequenceDocument;
class TfrmLEDProject;
class UserDialogs;

namespace effects {
class EffectRender;
}

// The effects window: the list of effects, the chosen one's parameters (built from its
// descriptions), the seed, the frame count and the frame duration. "Preview" plays the effect
// live, looping, through the editor (grid, 3D view, cube, network send) without touching the
// animation or its undo history; "Insert" adds its frames after the animation's selected
// frame as one undo step. Non-modal; closing it only hides it; its choices are kept.
class TfrmEffects : public QWidget
{
    Q_OBJECT
public:
    TfrmEffects(TfrmLEDProject& mainWindow, SequenceDocument& document, QUndoStack& undoStack,
                UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmEffects() override;

    // Components.
    QListWidget* ListEffects = nullptr;
    QLabel* LabelDescription = nullptr;
    QStackedWidget* StackParams = nullptr;
    QSpinBox* SpinSeed = nullptr;
    QSpinBox* SpinFrames = nullptr;
    QSpinBox* SpinDuration = nullptr;
    QCheckBox* CheckBoxPreview = nullptr;
    QPushButton* ButtonInsert = nullptr;
    QLabel* LabelMessage = nullptr; // what keeps the effect from running
    QLabel* LabelStatus = nullptr;  // the preview's frame, the insert's progress
    QTimer* PreviewTimer = nullptr;
    QTimer* InsertTimer = nullptr;
    // The length in beats instead of frames: with the song's beats known, "Insert" makes
    // SpinBeats beats of frames after the selected frame, each beat's last frame ending on it.
    QCheckBox* CheckBoxBeats = nullptr;
    QSpinBox* SpinBeats = nullptr;
    // The beats of the animation's song (ms from its start, ascending), empty for none; set
    // by whoever makes the window, since the animation window knows them.
    std::function<std::vector<double>()> songBeats;

    // Handlers.
    void ListEffectsChange(int row);
    void ParameterChange();
    void SpinSeedChange();
    void SpinFramesChange();
    void SpinDurationChange();
    void CheckBoxPreviewChange(bool checked);
    void ButtonInsertClick();
    void PreviewTimerTimer();
    void InsertTimerTimer();
    void CheckBoxBeatsChange(bool checked);
    void SpinBeatsChange();

    // One effect's control for one of its parameters, named "effect.key".
    QWidget* parameterControl(const QString& effect, const QString& key) const;
    const effects::Effect& chosenEffect() const;
    bool previewRunning() const { return m_preview != nullptr; }
    bool inserting() const { return m_insert != nullptr; }
    // Where a long insert shows how far it is and can be cancelled; a box over the window
    // unless replaced.
    void setInsertProgress(std::unique_ptr<InsertProgress> progress);
    // How late each preview frame reached the editor after its time, in ms, since the
    // preview last started.
    const std::vector<double>& previewLatenessMs() const { return m_latenessMs; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The song's beats may have come or changed while the window was elsewhere.
    void changeEvent(QEvent* event) override;

private:
    void buildComponents();
    QWidget* buildPage(const effects::Effect& effect);
    void wireHandlers();
    void showSettings();
    void saveSettings();
    // The chosen effect's values from the controls, checked; nullopt after showing why not.
    std::optional<effects::Params> checkedParams();
    void refreshControls();
    void changed();
    void startPreview();
    void stopPreview();
    // Stops making and showing frames but leaves "Preview" ticked, to go on once the effect
    // can run again.
    void haltPreview();
    void cancelInsert();
    void failPreview(const QString& message);
    void mainPreviewEnded();
    void insertFrames(const effects::EffectRender& done);
    effects::RenderSpec renderSpec() const;
    void buildBeatControls(QFormLayout* form);
    void refreshBeatControls();
    // The frames' durations for an insert in beats: nullopt while the length is in frames,
    // empty when the song has too few beats after the selected frame.
    std::optional<std::vector<std::uint16_t>> beatDurations() const;

    TfrmLEDProject& m_main;
    SequenceDocument& m_document;
    QUndoStack& m_undoStack;
    UserDialogs& m_dialogs;
    EffectsSettings m_settings;
    std::map<QString, std::map<QString, QWidget*>> m_controls; // by effect name and key
    QString m_problem; // why the chosen effect cannot run now; empty when it can
    bool m_loading = false;

    SteadyPlaybackClock m_clock;
    std::unique_ptr<effects::EffectRender> m_preview;
    std::unique_ptr<PlaybackPacer> m_pacer;
    std::int64_t m_shownStep = -1;
    PlaybackClock::TimePoint m_statusShown{};
    std::vector<double> m_latenessMs;

    std::unique_ptr<effects::EffectRender> m_insert;
    const effects::Effect* m_insertEffect = nullptr;
    std::vector<std::uint16_t> m_insertDurations; // for an insert in beats
    std::unique_ptr<InsertProgress> m_progress;
};
