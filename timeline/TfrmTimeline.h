#pragma once

#include "CubeTransform.h"
#include "FileDialog.h"
#include "FramePlayer.h"
#include "FrameSelection.h"
#include "PlaybackPacer.h"
#include "RecoveryStore.h"
#include "RecoveryWriter.h"
#include "SequenceDocument.h"
#include "SoundClock.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrameStrip;
class MarkerBar;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QUndoCommand;
class QTimer;

namespace vellmoor::beats {
enum class BeatDivision;
}
class QUndoStack;
class QUndoView;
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
    // The File menu (buildFileMenu) and the onion skin's item in the View menu.
    QAction* NewAction = nullptr;
    QAction* OpenAction = nullptr;
    QMenu* MenuRecent = nullptr;
    QAction* SaveAction = nullptr;
    QAction* SaveAsAction = nullptr;
    QAction* ExportAction = nullptr;
    QAction* OnionSkinAction = nullptr;
    // How many frames each way the onion skin shows: 1, 2 or 3 (TfrmTimeline_onion.cpp).
    QMenu* MenuOnionSkinFrames = nullptr;
    QList<QAction*> OnionSkinFramesActions;
    // Edit, Frame, Transform and View menus (TfrmTimeline_menus.cpp).
    QAction* CutAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* PasteAction = nullptr;
    QAction* PasteBeforeAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* SelectAllAction = nullptr;
    QAction* DuplicateAction = nullptr;
    QAction* SetDurationAction = nullptr;
    QAction* ReverseAction = nullptr;
    QAction* NewFrameAction = nullptr;
    QAction* MoveLeftAction = nullptr;
    QAction* MoveRightAction = nullptr;
    QAction* GoToFrameAction = nullptr;
    QAction* FirstFrameAction = nullptr;
    QAction* LastFrameAction = nullptr;
    QAction* PlayStopAction = nullptr;
    QAction* PlayFromStartAction = nullptr;
    QAction* LoopAction = nullptr;
    QAction* WrapAroundAction = nullptr;
    // One per CubeOperation, in its order.
    QList<QAction*> TransformActions;
    QAction* ZoomInAction = nullptr;
    QAction* ZoomOutAction = nullptr;
    QAction* ZoomToFitAction = nullptr;
    QAction* UndoHistoryAction = nullptr;
    // The Edit menu's actions under a right-click on the strip.
    QMenu* StripMenu = nullptr;
    // Made when first asked for.
    QWidget* UndoHistoryWindow = nullptr;
    QUndoView* UndoView = nullptr;
    FileDialog OpenDialog1{FileDialog::Kind::Open};
    FileDialog SaveDialog1{FileDialog::Kind::Save};
    FileDialog ExportDialog1{FileDialog::Kind::Save};
    // The song: chosen in File, drawn in the lane under the strip, setting the time in play.
    SoundLane* SoundLane1 = nullptr;
    QAction* SoundAction = nullptr;
    QAction* NoSoundAction = nullptr;
    QAction* FitBeatsAction = nullptr;
    QAction* FramePerBeatAction = nullptr;
    QAction* FramePerHalfBeatAction = nullptr;
    QAction* FramePerBarAction = nullptr;
    QAction* TimeScaleAction = nullptr;
    FileDialog SoundDialog1{FileDialog::Kind::Open};
    // Keys (TfrmTimeline_keys.cpp): the frame before and after the current one, and the
    // main window's copies of the animation's keys, which work there while it is active.
    QAction* PreviousFrameAction = nullptr;
    QAction* NextFrameAction = nullptr;
    // Shift+Space: the selected frames, looping with Loop; Escape: a drag or playback ends.
    QAction* PlaySelectionAction = nullptr;
    QAction* EscapeAction = nullptr;
    QList<QAction*> MainWindowKeys;
    // Beats and markers (TfrmTimeline_beats.cpp): the song's beat grid corrected by hand, and
    // named places in the animation drawn above the strip.
    QMenu* MenuBeats = nullptr;
    QAction* HalveTempoAction = nullptr;
    QAction* DoubleTempoAction = nullptr;
    QAction* TapTempoAction = nullptr;
    QAction* SetDownbeatAction = nullptr;
    QAction* NudgeEarlierAction = nullptr;
    QAction* NudgeLaterAction = nullptr;
    QAction* StraightenBeatsAction = nullptr;
    QAction* AddMarkerAction = nullptr;
    QAction* RenameMarkerAction = nullptr;
    QAction* PreviousMarkerAction = nullptr;
    QAction* NextMarkerAction = nullptr;
    MarkerBar* MarkerBar1 = nullptr;
    // Where a tap lands in the song, in ms; nothing while no song plays. The song's heard
    // position unless replaced (a test's own clock).
    std::function<std::optional<double>()> tapClock;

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
    void NewActionTriggered();
    void SaveAsActionTriggered();
    void OpenRecentTriggered(const QString& path);
    void OnionSkinActionToggled(bool checked);
    void OnionSkinFramesActionToggled(int frames, bool checked);

    // The document's file, empty while it is untitled.
    const QString& fileName() const { return m_fileName; }
    // Any undoable change since the last save or open, once the animation is being worked on
    // (see engaged()); a restored animation until it is saved or discarded on purpose.
    bool modified() const;
    // Whether the user has worked on the animation: changed it while this window was shown,
    // changed its frames from elsewhere (effects), or opened, restored or started one. Until
    // then the main window's edits land in the frame but are nothing to ask about at the end.
    bool engaged() const { return m_engaged; }
    // Before the animation is replaced or the program ends: when it is modified, asks
    // whether to save it. True when the caller may go on (saved or discarded).
    bool maybeKeepChanges();
    // Writes to the document's file, asking for a name when it has none. False when the
    // save failed (the error was shown) or the dialog was cancelled.
    bool save();
    bool saveAs();
    // Where unsaved work is kept against a crash: written every `intervalMs` while the
    // animation is modified and at once before a risky step; null: nowhere.
    void attachRecovery(RecoveryStore* store, int intervalMs);
    // Writes the recovery copy now if anything changed since the last one; on return it is
    // on disk (a write in progress is waited for first).
    void autosave();
    // The same off the UI thread: a snapshot is handed to the recovery writer (the timer,
    // and playback's start and end, which must not wait for a disk).
    void autosaveInBackground();
    // At start: offers the work of programs that crashed or were killed back.
    void offerRecovery();
    // The program ends after the question (or without one, nothing being modified): no
    // copy of a saved animation is left behind.
    void programEnding();
    // The program is told to end (a signal) with nobody to ask: modified work is written for
    // recovery at once and kept for the next start; anything else leaves no copy behind.
    void programSignalled();
    // The last animations opened or saved, newest first.
    QStringList recentFiles() const;
    void FrameStrip1FrameExtended(int frame);
    void FrameStrip1FrameToggled(int frame);
    void FrameStrip1SelectionDropped(int gap, bool copy);
    void FrameStrip1MenuWanted(QPoint globalPos);
    void CutActionTriggered();
    void CopyActionTriggered();
    void PasteActionTriggered();
    void PasteBeforeActionTriggered();
    void SelectAllActionTriggered();
    void SetDurationActionTriggered();
    void ReverseActionTriggered();
    void GoToFrameActionTriggered();
    void FirstFrameActionTriggered();
    void LastFrameActionTriggered();
    void PlayStopActionTriggered();
    void PlayFromStartActionTriggered();
    void LoopActionToggled(bool checked);
    // On the selected frames while this window is shown, else on the editor's pattern.
    void TransformActionTriggered(CubeOperation operation);
    void ZoomInActionTriggered();
    void ZoomOutActionTriggered();
    void ZoomToFitActionTriggered();
    void UndoHistoryActionTriggered();

    // The frames the Edit, Frame and Transform actions work on.
    const FrameSelection& selection() const { return m_selection; }

    void SoundActionTriggered();
    void NoSoundActionTriggered();
    void FitBeatsActionTriggered();
    void FramePerBeatActionTriggered();
    void FramePerHalfBeatActionTriggered();
    void FramePerBarActionTriggered();
    void TimeScaleActionToggled(bool checked);
    void SoundLane1FrameChosen(int frame);
    void PreviousFrameActionTriggered();
    void NextFrameActionTriggered();
    void PlaySelectionActionTriggered();
    void EscapeActionTriggered();
    void HalveTempoActionTriggered();
    void DoubleTempoActionTriggered();
    void TapTempoActionTriggered();
    void SetDownbeatActionTriggered();
    void NudgeEarlierActionTriggered();
    void NudgeLaterActionTriggered();
    void StraightenBeatsActionTriggered();
    void AddMarkerActionTriggered();
    void RenameMarkerActionTriggered();
    void PreviousMarkerActionTriggered();
    void NextMarkerActionTriggered();
    void MarkerBar1MarkerClicked(int index);
    void MarkerBar1MarkerDoubleClicked(int index);
    // Delete: the selected marker when one is, else the selected frames.
    void DeleteActionTriggered();
    // The song's beats as the window uses them: the grid the user corrected, else the
    // analysed beats; empty without a song or a steady beat.
    std::vector<double> songBeats() const;
    // The main window's copy of `target`'s key: brings this window up beside it (without
    // taking the keyboard from it) when the command acts on the animation, then triggers it.
    void MainWindowKeyTriggered(QAction* target, bool showsAnimation);
    // "3 of 30 selected" while more than one frame is, else nothing.
    static QString selectionStatusText(int selected, int count);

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
    // Keys for both windows and the buttons' focus; after every control and menu is made.
    void buildKeys();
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
    void buildBeatActions();
    void refreshBeatControls();
    // One undo step named `text` for a new grid, unless it is the grid in use already.
    void pushBeatGrid(std::vector<double> grid, const QString& text, int series = 0);
    // "Here" for Set downbeat: the play head while playing, else a lane click on the current
    // frame, else the current frame's start.
    double beatHereMs() const;
    // How long the song lasts, in ms, as far as it is known.
    double songLengthMs() const;
    void renameMarker(int index);
    // A new animation of dark frames on the song's beats, as one undo step named `step`.
    void makeFramesOnBeats(vellmoor::beats::BeatDivision division, const QString& step);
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
    // Plays from `from`; with `spanLast` >= 0 only up to that frame (looping back to `from`
    // with Loop on).
    void startPlayback(int from, int spanLast);
    void playerFinished();
    void endPlayback();
    void mainCubeHoldChanged();
    // Nothing holds the cube: neither this window's playback nor the music window's sound
    // mode, whose spectrum in the view the animation must not replace.
    bool cubeFree() const;
    void finishDurationEdit();
    void buildOnionSkinItem();
    void updateTitle();
    void updateOnionSkin();
    int m_onionSkinFrames = 1;
    void cleanChanged(bool clean);
    bool writeTo(const QString& path);
    void openFile(const QString& path);
    // Makes `sequence` the document with a history of its own: nothing can be undone into the
    // animation before it while it carries another name.
    void startDocument(Sequence sequence);
    // Work left by an earlier run as the animation: its name, its current frame, the window
    // shown, and modified until saved or discarded.
    void restore(Sequence restored, const RecoveryStore::Context& context);
    RecoveryStore::Context recoveryContext() const;
    // The recovery copy, now and on this thread, after a write in progress. Throws AppError.
    void writeRecovery();
    void removeRecoveryCopy();
    // A background write that failed: said once a run, and the next autosave tries again.
    void reportRecoveryFailure(const QString& reason);
    void takeRecoveryFailure();
    void engage();
    void rememberFile(const QString& path);
    void rebuildRecentMenu();
    QString dialogStart(const QString& suggestedName) const;
    QWidget* questionOwner();
    // Selection and clipboard (TfrmTimeline_edit.cpp).
    void wireEditHandlers();
    void refreshEditActions();
    void chooseFrames(int current);
    void paste(bool before);
    // Pushes a step that keeps the strip's length, and the selection with it.
    void pushKeepingSelection(QUndoCommand* command);
    // After a step of this window's own: these frames selected, the first of them current.
    void selectAfter(const std::vector<int>& frames);
    void undoStackChanged();

    Sequence& sequence() { return m_document.sequence(); }
    const Sequence& sequence() const { return m_document.sequence(); }
    FrameSelection m_selection;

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
    // The span Shift+Space plays; m_spanLast < 0 while the animation plays to its end.
    int m_spanFirst = 0;
    int m_spanLast = -1;
    // Since the strip last followed the playing animation.
    QElapsedTimer m_sinceRefresh;
    QString m_fileName;
    // Untitled after opening another program's format: the name Save suggests.
    QString m_suggestedName;
    RecoveryStore* m_recovery = nullptr;
    std::unique_ptr<RecoveryWriter> m_recoveryWriter;
    QTimer* m_autosaveTimer = nullptr;
    bool m_recoveryDirty = false;
    bool m_autosaveFailureShown = false;
    bool m_engaged = false;
    // Restored from a recovery copy: modified, whatever is undone, until saved or discarded.
    bool m_restoredUnsaved = false;
    struct SoundPart;
    struct SoundPartDeleter
    {
        void operator()(SoundPart* part) const;
    };
    std::unique_ptr<SoundPart, SoundPartDeleter> m_sound;
    struct BeatsPart;
    std::shared_ptr<BeatsPart> m_beats;
};
