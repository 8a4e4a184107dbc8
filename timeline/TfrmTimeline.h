#pragma once

#include "FileDialog.h"
#include "FramePlayer.h"
#include "PlaybackPacer.h"
#include "SequenceDocument.h"
#include "SoundClock.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <optional>

class FrameStrip;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QUndoCommand;
class QUndoStack;
class SoundLane;
class TfrmLEDProject;
class UserDialogs;

// The animation window: the frame strip with its buttons, playback through the editor and
// the sequence files. It keeps the animation's selected frame and the editor's pattern in
// step: edits made in the main window land in the selected frame as one undo step each, and
// whatever changes the selected frame (choosing one, undo, a file) puts it into the editor.
// It exists from start-up, hidden, so this holds before the window was ever opened.
class TfrmTimeline : public QWidget
{
    Q_OBJECT
public:
    TfrmTimeline(TfrmLEDProject& mainWindow, SequenceDocument& document, QUndoStack& undoStack,
                 UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmTimeline() override;

    // Components.
    FrameStrip* FrameStrip1 = nullptr;
    QPushButton* ButtonNewFrame = nullptr;
    QPushButton* ButtonDuplicate = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonMoveLeft = nullptr;
    QPushButton* ButtonMoveRight = nullptr;
    QLabel* LabelDuration = nullptr;
    QSpinBox* SpinDuration = nullptr;
    QPushButton* ButtonPlay = nullptr;
    QPushButton* ButtonStop = nullptr;
    QCheckBox* CheckBoxLoop = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonExport = nullptr;
    QLabel* LabelStatus = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    // The menu bar; each menu is filled by the part of the window it belongs to.
    QMenuBar* MenuBar = nullptr;
    QMenu* MenuFile = nullptr;
    QMenu* MenuEdit = nullptr;
    QMenu* MenuFrame = nullptr;
    QMenu* MenuTransform = nullptr;
    QMenu* MenuView = nullptr;
    FileDialog OpenDialog1{FileDialog::Kind::Open};
    FileDialog SaveDialog1{FileDialog::Kind::Save};
    FileDialog ExportDialog1{FileDialog::Kind::Save};
    // The song: chosen in File, drawn in the lane under the strip, setting the time in play.
    SoundLane* SoundLane1 = nullptr;
    QAction* SoundAction = nullptr;
    QAction* NoSoundAction = nullptr;
    QAction* FitBeatsAction = nullptr;
    QAction* FramePerBeatAction = nullptr;
    QAction* TimeScaleAction = nullptr;
    FileDialog SoundDialog1{FileDialog::Kind::Open};

    // Handlers, named after component and event.
    void FrameStrip1FrameChosen(int frame);
    void ButtonNewFrameClick();
    void ButtonDuplicateClick();
    void ButtonDeleteClick();
    void ButtonMoveLeftClick();
    void ButtonMoveRightClick();
    void SpinDurationChange(int value);
    void SpinDurationEditingFinished();
    void ButtonPlayClick();
    void ButtonStopClick();
    void CheckBoxLoopChange(bool checked);
    void ButtonOpenClick();
    void ButtonSaveClick();
    void ButtonExportClick();
    void UndoActionTriggered();
    void RedoActionTriggered();
    void SoundActionTriggered();
    void NoSoundActionTriggered();
    void FitBeatsActionTriggered();
    void FramePerBeatActionTriggered();
    void TimeScaleActionToggled(bool checked);
    void SoundLane1FrameChosen(int frame);

    // The song the animation plays with, as an absolute path; empty for none.
    QString soundPath() const;
    // Whether the song has been read through: its envelope drawn and its beats known.
    bool soundAnalysed() const;
    // Where the playing song is heard now; nothing when none plays.
    std::optional<double> soundHeardSeconds() const;

    bool playing() const { return m_player.playing(); }
    FramePlayer& player() { return m_player; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildComponents();
    // Fill the menus; one function per part of the window, each in that part's file.
    void buildFileMenu();
    void buildEditMenus();
    void buildSoundActions();
    // Playback's sound side, called from the playing part: the song starts with the frames,
    // follows each new pass of a loop, and stops with them.
    void soundPlaybackStarting();
    void soundFrameShown();
    void soundPlaybackEnded();
    void applySound(const QString& path);
    // The song as part of the animation: set by the sound's undo steps, followed after any
    // change that replaced the animation.
    void setDocumentSound(const QString& path);
    void syncSoundWithDocument();
    // A song named by an opened file: reported once when missing, offered when the file is a
    // player's sequence; cleared from `opened` when not taken.
    void checkOpenedSound(Sequence& opened, const QString& file);
    void refreshSoundControls();
    // The song's envelope and beats are read in the background while the window is open.
    void startSoundAnalysis();
    void cancelSoundAnalysis();
    void wireHandlers();
    void patternEdited(const CubeBuffer& before, const QString& action);
    void sequenceChanged(const SequenceChange& change);
    void push(QUndoCommand* command);
    void selectFrame(int frame);
    void showSelectedInEditor();
    void refreshControls();
    void playerShowFrame(int frame);
    void playerFinished();
    void endPlayback();
    void mainCubeHoldChanged();
    // Nothing holds the cube: neither this window's playback nor the music window's sound
    // mode, whose spectrum in the view the animation must not replace.
    bool cubeFree() const;
    void finishDurationEdit();

    Sequence& sequence() { return m_document.sequence(); }

    TfrmLEDProject& m_main;
    SequenceDocument& m_document;
    QUndoStack& m_undoStack;
    UserDialogs& m_dialogs;
    // Steady time, or the song's heard position while it plays.
    SoundClock m_clock;
    FramePlayer m_player{m_clock};
    // Set while an edit from the editor is pushed: the editor already shows its result.
    bool m_editFromEditor = false;
    // Auto random's ticks since it was last seen starting; they fold into one undo step.
    int m_stroke = 0;
    bool m_lastEditWasAutoRandom = false;
    bool m_shownBefore = false;
    // The duration field's changes between two ends of editing (Enter, the focus leaving,
    // an undo or redo) carry the same number and fold into one undo step.
    int m_durationEdit = 1;
    // Since the strip last followed the playing animation.
    QElapsedTimer m_sinceRefresh;
    struct SoundPart;
    struct SoundPartDeleter
    {
        void operator()(SoundPart* part) const;
    };
    std::unique_ptr<SoundPart, SoundPartDeleter> m_sound;
};
