#pragma once

#include "CubeModel.h"
#include "FileDialog.h"
#include "LayerGrid.h"

#include <QImage>
#include <QMainWindow>

#include <functional>
#include <optional>

class Bevel;
class ClickLabel;
class Panel;
class PaintBox;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;
class QUndoStack;
class UserDialogs;

// The main window: title banner, the layer editor, the whole-cube controls, the panel the
// 3D view draws into, the status bar and the menus.
class TfrmLEDProject : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmLEDProject(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmLEDProject() override;

    // The music window registers itself and its "Capture Sound to Cube" box at its creation;
    // the configuration window is handed over by the start-up code.
    void attachSoundsWindow(QWidget* window, const QCheckBox* captureBox);
    void attachConfWindow(QWidget* window);
    // The windows of the "Extras" menu, shown non-modally by its items.
    void attachAnimationWindow(QWidget* window);
    void attachNetworkWindow(QWidget* window);
    void attachEffectsWindow(QWidget* window);

    // Told after every edit the user makes to the pattern here (a cell, a cube button,
    // "Öffnen..", an auto-random tick), with the pattern from before the edit and the text of
    // the control that made it. The animation keeps its frames and its undo history this way.
    using PatternEditObserver =
        std::function<void(const CubeBuffer& before, const QString& action)>;
    void setPatternEditObserver(PatternEditObserver observer);
    // The history that Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y step through in this window.
    void attachUndoStack(QUndoStack* stack);
    // Puts a pattern into the editor the way an edit does: grid, 3D view and, while
    // connected, the cube (the grid is repainted at once).
    void showPattern(const CubeBuffer& cube);
    // An edit of the pattern made from outside this window (the animation window's
    // Transform menu while that window is not in use): shown and reported as the cube
    // buttons' edits are, `action` naming it. Refused (false) while editing is locked or
    // sound mode holds the cube.
    bool editPattern(const CubeBuffer& after, const QString& action);
    // While locked (an animation plays) the grid ignores clicks, the cube buttons and
    // "Öffnen.." are off, auto random pauses and undo is refused.
    void setEditingLocked(bool locked);
    bool editingLocked() const { return m_editingLocked; }
    // Enables the four cube buttons unless playback or sound mode holds them, and "Auto
    // Random" unless playback does; then tells cubeHoldChanged. The sounds window calls it
    // when sound mode changes.
    void updateCubeButtons();
    // "Capture Sound to Cube" is ticked: the view shows the spectrum, nothing may replace it.
    bool soundModeHoldsCube() const;

    // A passing show (the effects window's preview): the grid, the 3D view and a connected
    // cube show `cube` instead of the editor's pattern, which stays as it is underneath and
    // comes back when the show ends. Refused (false) while playback or sound mode holds the
    // cube. Every edit made here ends it first, and so do playback and sound mode.
    bool showPreviewFrame(const CubeBuffer& cube);
    // Puts the editor's pattern back; emits previewEnded() when a preview was showing.
    void endPreview();
    bool previewing() const { return m_previewing; }

    // The onion skin: the frame before the one shown, whose lit LEDs the layer grid draws in
    // a light tint under the pattern's; nullopt draws the grid as it always was.
    void setOnionSkin(std::optional<CubeBuffer> previous);
    // An onion skin of several frames, each cell in its own tint (LayerGrid::OnionTints);
    // nullopt for none. Replaces the one-frame skin.
    void setOnionTints(std::optional<LayerGrid::OnionTints> tints);
    bool hasOnionSkin() const { return m_onion || m_onionTints; }
    // Asked before the window closes, by any route (its menu, the window manager); false
    // keeps it, and with it the program, open.
    using CloseGuard = std::function<bool()>;
    void setCloseGuard(CloseGuard guard);

    int SelectedLayer() const;
    // Loads a pattern file into the editor as "Öffnen.." does after its dialog; the command
    // line opens its file through here too. Throws AppError when the file cannot be read.
    void LoadProjectFile(const QString& path);
    const QImage& layerBitmap() const { return LayerBitmap; }

    // Components, named as in the form design.
    Panel* TitelPanel = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* BigTitleLabel = nullptr;
    ClickLabel* SmallTitelLabel = nullptr;
    Bevel* Bevel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    PaintBox* PaintBox1 = nullptr;
    QPushButton* ButtonClearLayer = nullptr;
    QLabel* Label2 = nullptr;
    Panel* Panel2 = nullptr;
    Panel* Panel1 = nullptr;
    QPushButton* ButtonLEDOn = nullptr;
    QPushButton* ButtonLEDOff = nullptr;
    QPushButton* ButtonLEDRnd = nullptr;
    QCheckBox* CheckBoxAutoRnd = nullptr;
    QPushButton* ButtonMusik = nullptr;
    Panel* Panel3 = nullptr;
    Panel* OpenGLPanel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QTimer* Timer1 = nullptr;
    FileDialog OpenDialog1{FileDialog::Kind::Open};
    FileDialog SaveDialog1{FileDialog::Kind::Save};
    QMenu* Datei1 = nullptr;
    QAction* ffnen1 = nullptr;
    QAction* Speichern1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Schlieen1 = nullptr;
    QMenu* Optionen1 = nullptr;
    QAction* OpenGL1 = nullptr;
    QAction* OpenGL2 = nullptr;
    QAction* OpenGL3 = nullptr;
    QAction* OpenGL4 = nullptr;
    QMenu* Optionen2 = nullptr;
    QAction* MC1 = nullptr;
    QAction* MC2 = nullptr;
    QAction* MC3 = nullptr;
    QMenu* ExtrasMenu = nullptr;
    QAction* AnimationAction = nullptr;
    QAction* NetworkAction = nullptr;
    QAction* EffectsAction = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;

    // Handlers, named after component and event.
    void FormCreate();
    void FormDestroy();
    void PaintBox1Paint(QPainter& painter);
    void PaintBox1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void TrackBar1Change();
    void ButtonLEDOnClick();
    void ButtonLEDOffClick();
    void ButtonLEDRndClick();
    void ButtonClearLayerClick();
    void ButtonMusikClick();
    void Timer1Timer();
    void SmallTitelLabelClick();
    void OpenGLPanelResize();
    void OpenGLPanelMouseDown();
    void OpenGLPanelMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x,
                              int y);
    void OpenGLPanelMouseUp();
    void ButtonLoadClick();
    void ButtonSaveClick();
    void ButtonExitClick();
    void ButtonOglSetsClick(QObject* sender);
    void ButtonConnectClick();
    void ButtonDisconnectClick();
    void ButtonConfClick();
    void MC1Click();
    void AnimationActionTriggered();
    void NetworkActionTriggered();
    void EffectsActionTriggered();
    void UndoActionTriggered();
    void RedoActionTriggered();

signals:
    // Playback or sound mode took or released the cube (after updateCubeButtons).
    void cubeHoldChanged();
    void previewEnded();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBanner();
    void buildEditorColumn();
    void buildControlColumn();
    void buildViewPanel();
    void buildStatusBar();
    void buildMenus();
    void wireHandlers();
    void wireViewHandlers();
    void placeBanner(int width);
    void DisablePanelParentBackground();
    void DrawLayerGrid();
    void TransmitFrame();
    void createGLView();
    void publishAndRepaintNow();
    void reportEdit(const CubeBuffer& before, const QString& action);
    const CubeBuffer& shownPattern() const { return m_previewing ? m_previewFrame : EditCube; }

    UserDialogs& m_dialogs;
    QImage LayerBitmap;
    QWidget* m_soundsWindow = nullptr;
    const QCheckBox* m_captureBox = nullptr;
    QWidget* m_confWindow = nullptr;
    QWidget* m_animationWindow = nullptr;
    QWidget* m_networkWindow = nullptr;
    QWidget* m_effectsWindow = nullptr;
    PatternEditObserver m_editObserver;
    QUndoStack* m_undoStack = nullptr;
    bool m_editingLocked = false;
    bool m_autoRandomTick = false;
    bool m_previewing = false;
    CubeBuffer m_previewFrame{};
    std::optional<CubeBuffer> m_onion;
    std::optional<LayerGrid::OnionTints> m_onionTints;
    CloseGuard m_closeGuard;
};
