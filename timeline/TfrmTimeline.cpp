#include "TfrmTimeline.h"

#include "CubeModel.h"
#include "FormBuilder.h"
#include "FrameStrip.h"
#include "HandlerGuard.h"
#include "SelectionCommands.h"
#include "SequenceCommands.h"
#include "StripGeometry.h"
#include "TfrmLEDProject.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

using form::named;

TfrmTimeline::TfrmTimeline(TfrmLEDProject& mainWindow, SequenceDocument& document,
                           QUndoStack& undoStack, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(mainWindow), m_document(document), m_undoStack(undoStack),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmTimeline"));
    setWindowTitle(QStringLiteral("Animation"));
    m_selection.reset(sequence().count(), sequence().selected());
    buildComponents();
    buildFileMenu();
    buildEditMenus();
    buildOnionSkinItem();
    buildSoundActions();
    wireHandlers();
    wireEditHandlers();
    buildKeys();
    m_document.onChange = [this](const SequenceChange& change) { sequenceChanged(change); };
    m_main.setPatternEditObserver(
        [this](const CubeBuffer& before, const QString& action) { patternEdited(before, action); });
    refreshControls();
}

TfrmTimeline::~TfrmTimeline()
{
    // Destroying the window takes the focus from the duration field, whose signals would
    // then reach a window that is no longer whole.
    SpinDuration->disconnect(this);
    SpinDuration->removeEventFilter(this);
    m_player.stop();
    m_clock.release();
    cancelSoundAnalysis();
    m_main.setPatternEditObserver({});
    m_main.setOnionSkin(std::nullopt);
    m_document.onChange = nullptr;
}

void TfrmTimeline::buildComponents()
{
    auto button = [this](const char* name, const QString& text) {
        return named(new QPushButton(text, this), name);
    };
    FrameStrip1 = named(new FrameStrip(m_document.sequence(), m_selection, this), "FrameStrip1");
    ButtonNewFrame = button("ButtonNewFrame", QStringLiteral("New frame"));
    ButtonDuplicate = button("ButtonDuplicate", QStringLiteral("Duplicate"));
    ButtonDelete = button("ButtonDelete", QStringLiteral("Delete"));
    ButtonMoveLeft = button("ButtonMoveLeft", QStringLiteral("Move left"));
    ButtonMoveRight = button("ButtonMoveRight", QStringLiteral("Move right"));
    LabelDuration = named(new QLabel(QStringLiteral("Duration (ms)"), this), "LabelDuration");
    SpinDuration = named(new QSpinBox(this), "SpinDuration");
    SpinDuration->setRange(1, 65535);
    SpinDuration->setValue(Sequence::DefaultDurationMs);
    // Typed digits become one change when the field is left or Enter is pressed.
    SpinDuration->setKeyboardTracking(false);
    SpinDuration->installEventFilter(this);
    LabelDuration->setBuddy(SpinDuration);
    ButtonPlay = button("ButtonPlay", QStringLiteral("Play"));
    ButtonStop = button("ButtonStop", QStringLiteral("Stop"));
    CheckBoxLoop = named(new QCheckBox(QStringLiteral("Loop"), this), "CheckBoxLoop");
    ButtonOpen = button("ButtonOpen", QStringLiteral("Open ..."));
    ButtonSave = button("ButtonSave", QStringLiteral("Save ..."));
    ButtonExport = button("ButtonExport", QStringLiteral("Export ..."));
    LabelStatus = named(new QLabel(this), "LabelStatus");

    const form::UndoShortcuts shortcuts = form::addUndoShortcuts(this);
    UndoAction = shortcuts.undo;
    RedoAction = shortcuts.redo;

    MenuBar = named(new QMenuBar(this), "MenuBar");
    MenuFile = named(MenuBar->addMenu(QStringLiteral("&File")), "MenuFile");
    MenuEdit = named(MenuBar->addMenu(QStringLiteral("&Edit")), "MenuEdit");
    MenuFrame = named(MenuBar->addMenu(QStringLiteral("F&rame")), "MenuFrame");
    MenuTransform = named(MenuBar->addMenu(QStringLiteral("&Transform")), "MenuTransform");
    MenuView = named(MenuBar->addMenu(QStringLiteral("&View")), "MenuView");

    auto* rows = new QVBoxLayout(this);
    rows->setMenuBar(MenuBar);
    rows->addWidget(FrameStrip1);
    auto* edit = new QHBoxLayout;
    for (QWidget* w :
         {ButtonNewFrame, ButtonDuplicate, ButtonDelete, ButtonMoveLeft, ButtonMoveRight})
        edit->addWidget(w);
    edit->addSpacing(12);
    edit->addWidget(LabelDuration);
    edit->addWidget(SpinDuration);
    edit->addStretch(1);
    rows->addLayout(edit);
    auto* play = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(ButtonPlay), static_cast<QWidget*>(ButtonStop),
                       static_cast<QWidget*>(CheckBoxLoop)})
        play->addWidget(w);
    play->addStretch(1);
    for (QWidget* w : {ButtonOpen, ButtonSave, ButtonExport})
        play->addWidget(w);
    rows->addLayout(play);
    rows->addWidget(LabelStatus);
    resize(4 * StripGeometry::SlotWidth, sizeHint().height());
}

void TfrmTimeline::wireHandlers()
{
    using T = TfrmTimeline;
    connectHandler(FrameStrip1, &FrameStrip::frameChosen, this, &T::FrameStrip1FrameChosen);
    connectHandler(ButtonNewFrame, &QPushButton::clicked, this, &T::ButtonNewFrameClick);
    connectHandler(ButtonDuplicate, &QPushButton::clicked, this, &T::ButtonDuplicateClick);
    connectHandler(ButtonDelete, &QPushButton::clicked, this, &T::ButtonDeleteClick);
    connectHandler(ButtonMoveLeft, &QPushButton::clicked, this, &T::ButtonMoveLeftClick);
    connectHandler(ButtonMoveRight, &QPushButton::clicked, this, &T::ButtonMoveRightClick);
    connectHandler(SpinDuration, &QSpinBox::valueChanged, this, &T::SpinDurationChange);
    connectHandler(SpinDuration, &QSpinBox::editingFinished, this, &T::SpinDurationEditingFinished);
    connectHandler(ButtonPlay, &QPushButton::clicked, this, &T::ButtonPlayClick);
    connectHandler(ButtonStop, &QPushButton::clicked, this, &T::ButtonStopClick);
    // Toggled, not clicked: an assistive tool's "Toggle" changes the box without a click.
    connectHandler(CheckBoxLoop, &QCheckBox::toggled, this, &T::CheckBoxLoopChange);
    connectHandler(ButtonOpen, &QPushButton::clicked, this, &T::ButtonOpenClick);
    connectHandler(ButtonSave, &QPushButton::clicked, this, &T::ButtonSaveClick);
    connectHandler(ButtonExport, &QPushButton::clicked, this, &T::ButtonExportClick);
    connectHandler(UndoAction, &QAction::triggered, this, &T::UndoActionTriggered);
    connectHandler(RedoAction, &QAction::triggered, this, &T::RedoActionTriggered);
    connectHandler(&m_player, &FramePlayer::showFrame, this, &T::playerShowFrame);
    connectHandler(&m_player, &FramePlayer::finished, this, &T::playerFinished);
    // A song's heard position is read behind the audio layer's lock; the frames on their way
    // to the cube must not wait for it.
    m_player.sampleClock(std::chrono::milliseconds(2));
    connectHandler(&m_main, &TfrmLEDProject::cubeHoldChanged, this, &T::mainCubeHoldChanged);
}

void TfrmTimeline::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The animation starts as the pattern in the editor. Edits reach the frame as they are
    // made; this catches a pattern that came in some other way before anything was done.
    if (!m_shownBefore && m_undoStack.count() == 0 && sequence().count() == 1 &&
        sequence().frame(0).cube != EditCube) {
        sequence().setCube(0, EditCube);
        FrameStrip1->refresh();
    }
    m_shownBefore = true;
    startSoundAnalysis();
}

void TfrmTimeline::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; a hidden animation would hold the editor locked.
    if (playing())
        endPlayback();
    cancelSoundAnalysis();
    QWidget::closeEvent(event);
}

bool TfrmTimeline::eventFilter(QObject* watched, QEvent* event)
{
    // The duration field would take the undo keys for the undo of its own text, and then
    // the animation's history could not be stepped while it has the focus, which it keeps
    // after Enter. Left unaccepted here, the keys reach this window's undo shortcuts.
    if (watched == SpinDuration && event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : {UndoAction, RedoAction}) {
            if (action->shortcuts().contains(pressed)) {
                event->ignore();
                return true;
            }
        }
    }
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QAbstractButton*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmTimeline::push(QUndoCommand* command)
{
    if (command)
        m_undoStack.push(command);
}

void TfrmTimeline::patternEdited(const CubeBuffer& before, const QString& action)
{
    const bool autoRandom = action == m_main.CheckBoxAutoRnd->text();
    if (autoRandom && !m_lastEditWasAutoRandom)
        ++m_stroke;
    m_lastEditWasAutoRandom = autoRandom;
    if (before == EditCube)
        return;
    const QScopedValueRollback<bool> fromEditor(m_editFromEditor, true);
    push(new EditCubeCommand(m_document, sequence().selected(), EditCube, action,
                             autoRandom ? m_stroke : 0));
}

void TfrmTimeline::sequenceChanged(const SequenceChange& change)
{
    m_recoveryDirty = true;
    // A picture changed while this window was hidden is the main window's pattern at work
    // (or its undo); frames added, removed or timed are the animation's.
    if (change.kind != SequenceChange::Kind::Selection &&
        (isVisible() || change.kind != SequenceChange::Kind::Cube))
        engage();
    m_selection.follow(sequence().count(), sequence().selected(),
                       change.kind == SequenceChange::Kind::Strip);
    syncSoundWithDocument();
    FrameStrip1->refresh();
    refreshControls();
    if (!m_editFromEditor && sequence().selectedFrame().cube != EditCube)
        showSelectedInEditor();
}

void TfrmTimeline::showSelectedInEditor()
{
    m_main.showPattern(sequence().selectedFrame().cube);
}

void TfrmTimeline::selectFrame(int frame)
{
    sequence().select(frame);
    m_lastEditWasAutoRandom = false;
    FrameStrip1->refresh();
    refreshControls();
    showSelectedInEditor();
}

bool TfrmTimeline::cubeFree() const
{
    return !playing() && !m_main.soundModeHoldsCube();
}

void TfrmTimeline::refreshControls()
{
    const Sequence& s = m_document.sequence();
    const bool idle = !playing();
    const bool free = cubeFree();
    const int selected = s.selected();
    ButtonNewFrame->setEnabled(free && s.canInsert());
    ButtonDuplicate->setEnabled(free && s.canInsert());
    ButtonDelete->setEnabled(free && s.canRemove());
    ButtonMoveLeft->setEnabled(free && selected > 0);
    ButtonMoveRight->setEnabled(free && selected < s.count() - 1);
    SpinDuration->setEnabled(free);
    // Opening is allowed in sound mode, as the main window's "Öffnen.." is.
    ButtonOpen->setEnabled(idle);
    ButtonPlay->setEnabled(free);
    ButtonStop->setEnabled(!idle);
    {
        const QSignalBlocker quiet(SpinDuration);
        SpinDuration->setValue(s.selectedFrame().durationMs);
    }
    LabelStatus->setText(timelineStatusText(selected, s.count(), s.totalMs()) +
                         selectionStatusText(m_selection.size(), m_selection.count()));
    updateOnionSkin();
    refreshEditActions();
    if (m_sound)
        refreshSoundControls();
}

void TfrmTimeline::FrameStrip1FrameChosen(int frame)
{
    // Choosing puts the frame into the view, as the layer track bar does, which sound mode
    // also holds.
    if (!cubeFree())
        return;
    chooseFrames(m_selection.click(frame));
}

void TfrmTimeline::ButtonNewFrameClick()
{
    push(InsertFrameCommand::newFrame(m_document));
}

void TfrmTimeline::SpinDurationChange(int value)
{
    if (playing())
        return;
    const auto durationMs = static_cast<std::uint16_t>(value);
    if (m_selection.size() > 1) {
        // The field speaks for every selected frame, as "Set duration ..." does, in one step.
        const std::vector<int> indexes = m_selection.indexes();
        if (std::all_of(indexes.begin(), indexes.end(),
                        [&](int i) { return sequence().frame(i).durationMs == durationMs; }))
            return;
        pushKeepingSelection(SetDurationsCommand::make(m_document, indexes, durationMs));
        return;
    }
    if (value == sequence().selectedFrame().durationMs)
        return;
    push(new SetDurationCommand(m_document, sequence().selected(), durationMs, m_durationEdit));
}

void TfrmTimeline::SpinDurationEditingFinished()
{
    ++m_durationEdit;
}

void TfrmTimeline::finishDurationEdit()
{
    // Digits typed but not entered are an edit the user sees: it is made and ended before
    // the history moves, so undo takes back what the field shows and redo brings it again.
    SpinDuration->interpretText();
    ++m_durationEdit;
}

void TfrmTimeline::UndoActionTriggered()
{
    if (playing())
        return;
    finishDurationEdit();
    m_undoStack.undo();
}

void TfrmTimeline::RedoActionTriggered()
{
    if (playing())
        return;
    finishDurationEdit();
    m_undoStack.redo();
}
