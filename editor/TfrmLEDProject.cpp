/*
 * Builds the main window in code and carries each edit from its control to the grid, the 3D view
 * and the cube. The constructor creates the widgets, connects them and then runs FormCreate, which
 * prepares the grid's bitmap, the 3D view and the timer. The cube buttons change the shared
 * EditCube between taking a copy and reporting that copy to the edit observer. In between,
 * publishAndRepaintNow copies the shown pattern to ViewCube and repaints the grid, and it is the
 * grid's paint handler that transmits the frame. Timer1 drives auto random, 3D rendering and the
 * connection text.
 */
#include "TfrmLEDProject.h"

#include "AppError.h"
#include "AppSettings.h"
#include "Banner.h"
#include "Bevel.h"
#include "ClickLabel.h"
#include "CubeLink.h"
#include "CubeModel.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "ShownPattern.h"
#include "LayerGrid.h"
#include "LayerGridAccessible.h"
#include "PaintBox.h"
#include "Panel.h"
#include "TOpenGL.h"
#include "UserDialogs.h"
#include "WindowAccessible.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

using form::button;
using form::named;

namespace {

// The client area without the menu bar, whose height the constructor adds. Of the 688 pixels the
// fixed side columns take 217 and 141, which leaves 330 for the 3D view at the smallest window
// size.
constexpr int DesignClientWidth = 688;
constexpr int DesignClientHeight = 466;
constexpr int BannerHeight = 80;
// The desktop's grey text colour of the original platform: readable, unlike the palette's
// disabled text, which Fusion draws nearly as light as the background.
constexpr QColor GrayTextColor(109, 109, 109);

} // namespace

// The order matters: the build functions fill the component pointers that wireHandlers connects
// and FormCreate uses, so both must come after them.
TfrmLEDProject::TfrmLEDProject(UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmLEDProject"));
    setWindowTitle(QStringLiteral("frmLEDProject"));
    // Installed before any child widget exists, because Qt keeps the accessible interface it first
    // creates for an object; a grid queried earlier would stay with the default one.
    installLayerGridAccessibility();
    installWindowAccessibility();
    // Set before the columns are built: they copy font() to derive their label and caption fonts.
    setFont(form::pixelFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                             QStringLiteral("DejaVu Sans")},
                            11));

    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    setCentralWidget(central);

    buildBanner();
    rows->addWidget(TitelPanel);
    Bevel1 = named(new Bevel(central), "Bevel1");
    Bevel1->setFixedHeight(8);
    rows->addWidget(Bevel1);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    // The columns row takes all extra height. Within it only Panel3 has a stretch factor, so a
    // wider window widens the 3D view and nothing else.
    rows->addLayout(columns, 1);
    buildEditorColumn();
    buildViewPanel();
    buildControlColumn();
    columns->addWidget(GroupBox1);
    columns->addWidget(Panel3, 1);
    columns->addWidget(Panel2);

    buildStatusBar();
    buildMenus();
    using Opt = FileDialog::Option;
    OpenDialog1.options = Opt::HideReadOnly | Opt::FileMustExist | Opt::EnableSizing;
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    wireHandlers();

    // Measured after buildMenus, since the height hint depends on the menu bar's contents. A
    // QMainWindow's size includes its menu bar, so a hint of 22 gives a window 488 high.
    const int menuHeight = menuBar()->sizeHint().height();
    resize(DesignClientWidth, DesignClientHeight + menuHeight);
    setMinimumSize(DesignClientWidth, DesignClientHeight + menuHeight);
    // Subtracting the window's own centre turns the screen's centre into a top-left position: with
    // 1920 x 1040 available and a 688 x 488 window, (959, 519) - (343, 243) = (616, 276).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // FormCreate can throw AppError, and an exception leaving a constructor would abandon the
    // whole window, so the call goes through runGuarded.
    runGuarded([this] { FormCreate(); });
}

TfrmLEDProject::~TfrmLEDProject()
{
    FormDestroy();
}

void TfrmLEDProject::buildBanner()
{
    TitelPanel = named(new Panel(centralWidget()), "TitelPanel");
    TitelPanel->setFixedHeight(BannerHeight);
    TitelPanel->setColor(Qt::white);
    TitelPanel->setFrameShape(QFrame::NoFrame);
    QFont titleFont =
        form::pixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 32);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    TitelPanel->setFont(titleFont);

    Image1 = named(new QLabel(TitelPanel), "Image1");
    Image1->setPixmap(QPixmap::fromImage(makeBannerImage()));
    // placeBanner stretches the label to the window's width; scaling lets the 688 pixel image fill
    // it.
    Image1->setScaledContents(true);

    // Sibling widgets stack in creation order, so the title and the link line must be created
    // after Image1 to appear on top of it.
    BigTitleLabel = named(new QLabel(TitelPanel), "BigTitleLabel");
    BigTitleLabel->setAlignment(Qt::AlignCenter);
    BigTitleLabel->setAttribute(Qt::WA_TranslucentBackground);

    SmallTitelLabel = named(new ClickLabel(TitelPanel), "SmallTitelLabel");
    SmallTitelLabel->setAlignment(Qt::AlignCenter);
    SmallTitelLabel->setCursor(Qt::PointingHandCursor);
    SmallTitelLabel->setFont(form::pixelFont(
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")}, 11));
    QPalette pal = SmallTitelLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 102, 204));
    SmallTitelLabel->setPalette(pal);
    SmallTitelLabel->setText(
        QStringLiteral("(c) 2008 by the Vellmoor authors - %1").arg(HomePageURL));
    // The panel has no layout, and its resized signal is connected only later in wireHandlers, so
    // the first placement is made here.
    placeBanner(DesignClientWidth);
}

// Both labels span the full width so that their centred text stays in the middle. The title takes
// rows 0 to 54 and the link line rows 56 to 79, which ends exactly at BannerHeight.
void TfrmLEDProject::placeBanner(int width)
{
    Image1->setGeometry(0, 0, width, BannerHeight);
    BigTitleLabel->setGeometry(0, 0, width, 55);
    SmallTitelLabel->setGeometry(0, 56, width, 24);
}

void TfrmLEDProject::buildEditorColumn()
{
    GroupBox1 =
        named(new QGroupBox(QStringLiteral(" LED - Settings "), centralWidget()), "GroupBox1");
    GroupBox1->setFixedWidth(217);

    Label1 = named(new QLabel(QStringLiteral("Layer: 0"), GroupBox1), "Label1");
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    Label1->setFont(labelFont);
    Label1->move(16, 28);
    Label1->adjustSize();

    TrackBar1 = named(new QSlider(Qt::Horizontal, GroupBox1), "TrackBar1");
    TrackBar1->setGeometry(8, 48, 201, 33);
    // Layers are counted from 1 on the slider and from 0 in the cube; SelectedLayer converts
    // between them.
    TrackBar1->setRange(1, 8);
    TrackBar1->setPageStep(1);
    TrackBar1->setValue(1);
    TrackBar1->setTickPosition(QSlider::TicksAbove);
    TrackBar1->setTickInterval(1);
    TrackBar1->setToolTip(QStringLiteral("Select Layer"));

    PaintBox1 = named(new PaintBox(GroupBox1), "PaintBox1");
    // Only the position lasts: FormCreate resizes the paint box to the bitmap's size.
    PaintBox1->setGeometry(8, 92, 196, 196);

    ButtonClearLayer =
        button(GroupBox1, "ButtonClearLayer", QStringLiteral("Clear Layer"), {8, 296, 197, 25});

    Label2 = named(new QLabel(QStringLiteral("LED's on: 0"), GroupBox1), "Label2");
    Label2->setGeometry(12, 332, 193, 13);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::WindowText, GrayTextColor);
    Label2->setPalette(pal);
}

void TfrmLEDProject::buildControlColumn()
{
    Panel2 = named(new Panel(centralWidget()), "Panel2");
    Panel2->setFixedWidth(141);
    Panel2->setColor(palette().color(QPalette::Shadow));

    Panel1 = named(new Panel(Panel2), "Panel1");
    Panel1->setGeometry(0, 0, 141, 20);
    Panel1->setCaption(QStringLiteral("Controls"));
    QFont bold = font();
    bold.setBold(true);
    Panel1->setFont(bold);
    Panel1->setColor(palette().color(QPalette::Highlight));
    Panel1->setTextColor(palette().color(QPalette::HighlightedText));
    // Panel2 has no layout, so the caption strip has to follow its width by hand.
    connect(Panel2, &Panel::resized, Panel1, [this](int w, int) { Panel1->resize(w, 20); });

    ButtonLEDOn = button(Panel2, "ButtonLEDOn", QStringLiteral("Set LED's ON"), {8, 28, 125, 25});
    ButtonLEDOff =
        button(Panel2, "ButtonLEDOff", QStringLiteral("Set LED's OFF"), {8, 56, 125, 25});
    ButtonLEDRnd =
        button(Panel2, "ButtonLEDRnd", QStringLiteral("Set random LED's "), {8, 84, 125, 25});
    CheckBoxAutoRnd =
        named(new QCheckBox(QStringLiteral("Auto Random"), Panel2), "CheckBoxAutoRnd");
    CheckBoxAutoRnd->setGeometry(24, 120, 97, 17);
    // White text, because the panel behind the box is filled with the palette's dark shadow
    // colour.
    QPalette pal = CheckBoxAutoRnd->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    CheckBoxAutoRnd->setPalette(pal);
    ButtonMusik = button(Panel2, "ButtonMusik", QStringLiteral("Musik ..."), {8, 176, 125, 25});
}

void TfrmLEDProject::buildViewPanel()
{
    Panel3 = named(new Panel(centralWidget()), "Panel3");
    Panel3->setFrameShape(QFrame::NoFrame);
    auto* fill = new QVBoxLayout(Panel3);
    fill->setContentsMargins(4, 4, 4, 4);

    OpenGLPanel = named(new Panel(Panel3), "OpenGLPanel");
    OpenGLPanel->setFrameShape(QFrame::NoFrame);
    OpenGLPanel->setColor(Qt::black);
    OpenGLPanel->setTextColor(Qt::white);
    OpenGLPanel->setMinimumSize(20, 20);
    // A placeholder until FormCreate clears it or replaces it with the message about missing
    // OpenGL support.
    OpenGLPanel->setCaption(QStringLiteral("OpenGLPanel"));
    fill->addWidget(OpenGLPanel);
}

void TfrmLEDProject::buildStatusBar()
{
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    // Created without a parent; addWidget below hands both labels to the status bar, which then
    // owns them.
    StatusPanel0 = named(new QLabel(QStringLiteral("0 / 512")), "StatusPanel0");
    StatusPanel0->setFixedWidth(80);
    StatusPanel0->setAlignment(Qt::AlignCenter);
    StatusPanel1 = named(new QLabel, "StatusPanel1");
    StatusPanel1->setFixedWidth(150);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1);
    setStatusBar(StatusBar1);
}

void TfrmLEDProject::buildMenus()
{
    // The menu owns the action it creates; the caller only keeps the pointer.
    auto action = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* a = named(menu->addAction(text), name);
        return a;
    };
    Datei1 = named(menuBar()->addMenu(QStringLiteral("Datei")), "Datei1");
    ffnen1 = action(Datei1, "ffnen1", QStringLiteral("Öffnen.."));
    Speichern1 = action(Datei1, "Speichern1", QStringLiteral("Speichern.."));
    N1 = named(Datei1->addSeparator(), "N1");
    Schlieen1 = action(Datei1, "Schlieen1", QStringLiteral("Schließen"));

    Optionen1 = named(menuBar()->addMenu(QStringLiteral("OpenGL")), "Optionen1");
    // Each entry holds the address of a member pointer, so the loop can create the action and
    // store it in its member in one step. The tag goes along as the action's data.
    const struct
    {
        QAction** item;
        const char* name;
        const char* caption;
        int tag;
    } rotationItems[] = {
        {&OpenGL1, "OpenGL1", "Auto Rotaion", 10},
        {&OpenGL2, "OpenGL2", "Auto Rotaion Y-Achse", 20},
        {&OpenGL3, "OpenGL3", "Auto Rotaion OFF", 30},
        {&OpenGL4, "OpenGL4", "Mouse Rotation", 40},
    };
    for (const auto& r : rotationItems) {
        *r.item = action(Optionen1, r.name, QString::fromUtf8(r.caption));
        (*r.item)->setCheckable(true);
        (*r.item)->setData(r.tag);
    }
    // No QActionGroup is set up here, so Qt does not uncheck this item by itself when another one
    // is chosen.
    OpenGL1->setChecked(true);

    Optionen2 = named(menuBar()->addMenu(QStringLiteral("Optionen")), "Optionen2");
    MC1 = action(Optionen2, "MC1", QStringLiteral("Connect"));
    MC2 = action(Optionen2, "MC2", QStringLiteral("Disconnect"));
    MC3 = action(Optionen2, "MC3", QStringLiteral("Lanbrett Konfiguration"));

    // Tools added beside the original design; each item is live once its window is attached.
    ExtrasMenu = named(menuBar()->addMenu(QStringLiteral("Extras")), "ExtrasMenu");
    AnimationAction = action(ExtrasMenu, "AnimationAction", QStringLiteral("Animation ..."));
    NetworkAction = action(ExtrasMenu, "NetworkAction", QStringLiteral("Network ..."));
    EffectsAction = action(ExtrasMenu, "EffectsAction", QStringLiteral("Effects ..."));
    AnimationAction->setEnabled(false);
    NetworkAction->setEnabled(false);
    EffectsAction->setEnabled(false);

    // Shortcuts only: the menus stay as designed.
    const form::UndoShortcuts shortcuts = form::addUndoShortcuts(this);
    UndoAction = shortcuts.undo;
    RedoAction = shortcuts.redo;
}

// Must run after every build function, because it connects through the component pointers they
// set. Connecting this late also means that values set while building, such as the slider's, reach
// no handler.
void TfrmLEDProject::wireHandlers()
{
    using T = TfrmLEDProject;
    connectHandler(PaintBox1, &PaintBox::paint, this, &T::PaintBox1Paint);
    connectHandler(PaintBox1, &PaintBox::mouseReleased, this, &T::PaintBox1MouseUp);
    connectHandler(TrackBar1, &QSlider::valueChanged, this, &T::TrackBar1Change);
    connectHandler(ButtonLEDOn, &QPushButton::clicked, this, &T::ButtonLEDOnClick);
    connectHandler(ButtonLEDOff, &QPushButton::clicked, this, &T::ButtonLEDOffClick);
    connectHandler(ButtonLEDRnd, &QPushButton::clicked, this, &T::ButtonLEDRndClick);
    connectHandler(ButtonClearLayer, &QPushButton::clicked, this, &T::ButtonClearLayerClick);
    connectHandler(ButtonMusik, &QPushButton::clicked, this, &T::ButtonMusikClick);
    connectHandler(Timer1, &QTimer::timeout, this, &T::Timer1Timer);
    connectHandler(SmallTitelLabel, &ClickLabel::clicked, this, &T::SmallTitelLabelClick);
    connectHandler(ffnen1, &QAction::triggered, this, &T::ButtonLoadClick);
    connectHandler(Speichern1, &QAction::triggered, this, &T::ButtonSaveClick);
    connectHandler(Schlieen1, &QAction::triggered, this, &T::ButtonExitClick);
    connectHandler(MC1, &QAction::triggered, this, &T::ButtonConnectClick);
    connectHandler(MC2, &QAction::triggered, this, &T::ButtonDisconnectClick);
    connectHandler(MC3, &QAction::triggered, this, &T::ButtonConfClick);
    connectHandler(AnimationAction, &QAction::triggered, this, &T::AnimationActionTriggered);
    connectHandler(NetworkAction, &QAction::triggered, this, &T::NetworkActionTriggered);
    connectHandler(EffectsAction, &QAction::triggered, this, &T::EffectsActionTriggered);
    connectHandler(UndoAction, &QAction::triggered, this, &T::UndoActionTriggered);
    connectHandler(RedoAction, &QAction::triggered, this, &T::RedoActionTriggered);
    connect(TitelPanel, &Panel::resized, this, [this](int w, int) { placeBanner(w); });
    wireViewHandlers();
}

// Zero-based, as the cube functions expect: slider values 1 to 8 become layers 0 to 7.
int TfrmLEDProject::SelectedLayer() const
{
    return TrackBar1->value() - 1;
}

void TfrmLEDProject::FormCreate()
{
    SeedRandomFromClock();
    DisablePanelParentBackground();
    QCoreApplication::setApplicationName(AppTitle);
    BigTitleLabel->setText(AppTitle);
    setWindowTitle(AppTitle + QStringLiteral(" - ") + AppVersion);
    // Needed before the first paint, because DrawLayerGrid writes straight into this image's
    // memory.
    LayerBitmap = QImage(LayerGrid::BitmapSize, LayerGrid::BitmapSize, QImage::Format_RGB888);
    // With equal sizes the bitmap is painted unscaled at the origin, so mouse positions are bitmap
    // positions too.
    PaintBox1->resize(LayerBitmap.size());
    Timer1->stop();
    createGLView();
    try {
        // The timer is started here only for a ready 3D view. Its handler also drives auto random
        // and the connection text, so these wait for that start as well. At 30 ms it ticks about
        // 33 times a second.
        if (GLView->Ready()) {
            OpenGLPanel->setCaption(QString());
            Timer1->setInterval(30);
            Timer1->start();
        } else {
            OpenGLPanel->setCaption(QStringLiteral("No OpenGL support!"));
        }
    } catch (...) {
        // Any exception from the block is replaced by this one message. createGLView stands
        // outside the try, so its own errors pass through unchanged.
        throw AppError(QStringLiteral("Undef. OpenGL Error. "));
    }
}

// Called from the destructor, where the child widgets still exist, so the view goes before the
// panel it draws into. The pointer is cleared because Timer1Timer tests it.
void TfrmLEDProject::FormDestroy()
{
    LayerBitmap = QImage();
    delete GLView;
    GLView = nullptr;
}

// An uncovered or restored window is answered from Qt's backing store without painting, but
// the grid's paint is what sends the pattern to the cube: a board that was reset or swapped
// while the window was hidden gets the pattern again, as users expect from this window.
void TfrmLEDProject::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Only leaving the minimized state counts, whether to normal or to maximized size; switching
    // between those two does not pass the test.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
        PaintBox1->update();
}

void TfrmLEDProject::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The native window handle may not exist until the window is shown, which is why the filter is
    // installed here and not in the constructor.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this); // installing twice keeps one filter
}

bool TfrmLEDProject::eventFilter(QObject* watched, QEvent* event)
{
    // An expose event also arrives when the window becomes hidden, hence the isExposed test. The
    // event is passed on afterwards, so the window still handles it normally.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        PaintBox1->update();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmLEDProject::DisablePanelParentBackground()
{
    // The search is recursive, so it also reaches nested panels such as Panel1; panels created
    // after this call are not covered.
    for (Panel* panel : findChildren<Panel*>())
        panel->setAutoFillBackground(true);
}

void TfrmLEDProject::DrawLayerGrid()
{
    // A preview is no frame of the animation; the frame before it means nothing there.
    const CubeBuffer* onion = m_onion && !m_previewing ? &*m_onion : nullptr;
    // The multi-frame tints take precedence over the one-frame skin. The line length is passed
    // separately because QImage pads each line to a multiple of four bytes: 10 pixels of 3 bytes
    // occupy 32 bytes, not 30.
    const int lit =
        m_onionTints && !m_previewing
            ? LayerGrid::draw(LayerBitmap.bits(), static_cast<int>(LayerBitmap.bytesPerLine()),
                              shownPattern(), SelectedLayer(), *m_onionTints)
            : LayerGrid::draw(LayerBitmap.bits(), static_cast<int>(LayerBitmap.bytesPerLine()),
                              shownPattern(), SelectedLayer(), onion);
    Label2->setText(QStringLiteral("LED's on: %1").arg(lit));
}

// Painting is what sends the pattern to the cube. Several pending update() calls merge into one
// paint and so into one transmission, while repaint() paints and transmits before it returns.
void TfrmLEDProject::PaintBox1Paint(QPainter& painter)
{
    DrawLayerGrid();
    painter.drawImage(0, 0, LayerBitmap);
    TransmitFrame();
}

// A release between cells or outside the grid toggles nothing but still publishes, repaints and
// reports, with an empty action text. Cell column 2, row 0 on layer index 3 is reported as "Switch
// LED (3, 1) in layer 4".
void TfrmLEDProject::PaintBox1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    if (soundModeHoldsCube())
        return;
    if (m_editingLocked)
        return;
    // Has to be a copy taken before the toggle, since EditCube is changed in place.
    const CubeBuffer before = EditCube;
    const auto cell = LayerGrid::hitTest(x, y);
    if (cell)
        ToggleLed(SelectedLayer(), cell->row, cell->column);
    PublishCube();
    PaintBox1->update();
    // Counted from 1 as the track bar counts layers: column, then row from the top.
    reportEdit(before, cell ? QStringLiteral("Switch LED (%1, %2) in layer %3")
                                  .arg(cell->column + 1)
                                  .arg(cell->row + 1)
                                  .arg(SelectedLayer() + 1)
                            : QString());
}

// ViewCube is filled before the change is announced, so whoever reacts sees the new pattern.
// repaint() rather than update() makes the grid paint, and with it the transmission, finish before
// the caller goes on to report the edit.
void TfrmLEDProject::publishAndRepaintNow()
{
    ViewCube = shownPattern();
    ViewCubeChanged();
    PaintBox1->repaint();
}

// Changes which layer is shown, not the pattern, so no edit is reported. The label has no layout
// and must be resized to its new text.
void TfrmLEDProject::TrackBar1Change()
{
    Label1->setText(QStringLiteral("Layer: %1").arg(TrackBar1->value()));
    Label1->adjustSize();
    publishAndRepaintNow();
}

void TfrmLEDProject::ButtonLEDOnClick()
{
    if (m_editingLocked)
        return;
    const CubeBuffer before = EditCube;
    FillCube();
    publishAndRepaintNow();
    // The button's caption doubles as the action name given to the observer, so rewording the
    // button rewords that name too.
    reportEdit(before, ButtonLEDOn->text());
}

void TfrmLEDProject::ButtonLEDOffClick()
{
    if (m_editingLocked)
        return;
    const CubeBuffer before = EditCube;
    ClearCube();
    publishAndRepaintNow();
    reportEdit(before, ButtonLEDOff->text());
}

void TfrmLEDProject::ButtonLEDRndClick()
{
    // Timer1Timer calls this handler directly, past any disabled button, so this test is what
    // pauses auto random during playback.
    if (m_editingLocked)
        return;
    const CubeBuffer before = EditCube;
    RandomizeCube();
    publishAndRepaintNow();
    // A timer tick and a click share this handler; the flag set by Timer1Timer decides which
    // control's text names the edit.
    reportEdit(before, m_autoRandomTick ? CheckBoxAutoRnd->text() : ButtonLEDRnd->text());
}

void TfrmLEDProject::ButtonClearLayerClick()
{
    if (m_editingLocked)
        return;
    const CubeBuffer before = EditCube;
    // Takes the layer the slider shows; the slider keeps its position.
    ClearCubeLayer(SelectedLayer());
    publishAndRepaintNow();
    reportEdit(before, ButtonClearLayer->text());
}

void TfrmLEDProject::ButtonMusikClick()
{
    // The pointer is null until the window has been attached; until then a click does nothing.
    if (m_soundsWindow)
        form::showNonModal(m_soundsWindow);
}

void TfrmLEDProject::ButtonConfClick()
{
    if (m_confWindow)
        form::showNonModal(m_confWindow);
}

void TfrmLEDProject::Timer1Timer()
{
    if (CheckBoxAutoRnd->isChecked()) {
        // The rollback restores the flag even if the handler throws, so a later click is not
        // reported as an auto random tick.
        const QScopedValueRollback<bool> tick(m_autoRandomTick, true);
        ButtonLEDRndClick();
    }
    // Comes after the random step, so a new pattern is rendered in the same tick that created it.
    if (GLView && GLView->Ready())
        GLView->RenderFrame();
    // Describes ViewCube rather than EditCube, so that during a preview the text matches what the
    // view shows.
    describeCubeView(OpenGLPanel, ViewCube);
    // Read anew on each tick, so the text follows the link's state without needing a signal from
    // it.
    StatusPanel1->setText(LinkConnected ? QStringLiteral("Connected")
                                        : QStringLiteral("Disconnected"));
}

void TfrmLEDProject::SmallTitelLabelClick()
{
    if (m_dialogs.askYesNo(this, AppTitle, QStringLiteral("Wollen Sie unsere Homepage besuchen ?")))
        m_dialogs.openUrl(HomePageURL);
}

void TfrmLEDProject::ButtonExitClick()
{
    // Closing the window, rather than quitting the application directly, sends a close event,
    // which gives the close guard its chance to keep the window open.
    close();
}

void TfrmLEDProject::MC1Click()
{
}
