// Selection, clipboard and the frame actions on the selection: every action is one step in
// the history whatever the selection's size.
#include "TfrmTimeline.h"

#include "FormBuilder.h"
#include "FrameClipboard.h"
#include "FrameStrip.h"
#include "HandlerGuard.h"
#include "SelectionCommands.h"
#include "SequenceCommands.h"
#include "StripGeometry.h"
#include "TfrmLEDProject.h"
#include "UserDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUndoStack>
#include <QUndoView>
#include <QVBoxLayout>

namespace {

// A command's text as a menu item shows it: its own ampersands are not accelerators.
QString menuText(const QString& prefix, const QString& commandText)
{
    // With nothing to undo or redo the item reads just "Undo" or "Redo", without a trailing space.
    if (commandText.isEmpty())
        return prefix;
    QString text = commandText;
    // Only the command's part is doubled: "Cut & fill" becomes "&Undo Cut && fill", which leaves
    // the prefix its own key.
    text.replace(u'&', QStringLiteral("&&"));
    return prefix + u' ' + text;
}

// The keys for Delete and Cut stay live with every frame selected, so that pressing them says
// why nothing happens instead of doing nothing silently.
bool refusedRemovingEveryFrame(int selected, int count, const char* verb, QLabel* status)
{
    // A true result tells the caller to stop; the reason is then already in the status label.
    if (selected < count)
        return false;
    status->setText(QStringLiteral("Nothing %1: an animation keeps at least one frame.")
                        .arg(QLatin1String(verb)));
    return true;
}

// Copies the frames in the order of the indexes, which must be valid. Callers do this before
// pushing a command, while the indexes still match the sequence.
std::vector<Frame> framesAt(const Sequence& s, const std::vector<int>& indexes)
{
    std::vector<Frame> frames;
    frames.reserve(indexes.size());
    for (int i : indexes)
        frames.push_back(s.frame(i));
    return frames;
}

// Frames on the clipboard, written out only when a reader asks: copying 100,000 frames
// costs a pointer each, and only a paste pays for the form it reads. The frames share their
// pictures with the animation, whose later edits give the animation copies of its own.
class FramesMimeData : public QMimeData
{
public:
    explicit FramesMimeData(std::vector<Frame> frames) : m_frames(std::move(frames)) {}

    QStringList formats() const override
    {
        return {QString::fromLatin1(FrameClipboard::MimeType), QStringLiteral("text/plain")};
    }
    // Answered from the list alone, so asking what is on offer converts nothing.
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    // Converts on the first request for a form and keeps the result for later ones. An unlisted
    // type gets an invalid QVariant.
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        if (mimeType == QLatin1String(FrameClipboard::MimeType)) {
            if (m_ledseq.isEmpty())
                m_ledseq = FrameClipboard::toLedseq(m_frames);
            return m_ledseq;
        }
        // A prefix match, so that requests with a parameter, such as "text/plain;charset=utf-8",
        // get the text too.
        if (mimeType.startsWith(QLatin1String("text/plain"))) {
            if (m_text.isEmpty())
                m_text = FrameClipboard::toText(m_frames);
            return m_text;
        }
        return {};
    }

private:
    std::vector<Frame> m_frames;
    // Both caches are mutable because retrieveData is const; empty means not converted yet.
    mutable QByteArray m_ledseq;
    mutable QByteArray m_text;
};

// Consecutive indexes, used to select frames just inserted: run(5, 3) gives 5, 6, 7.
std::vector<int> run(int first, int count)
{
    std::vector<int> frames(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        frames[static_cast<std::size_t>(k)] = first + k;
    return frames;
}

} // namespace

// Runs once the buttons, menus and strip exist. The event filter at the end reaches only the
// buttons that are children of the window at that moment.
void TfrmTimeline::wireEditHandlers()
{
    using T = TfrmTimeline;
    connectHandler(FrameStrip1, &FrameStrip::frameExtended, this, &T::FrameStrip1FrameExtended);
    connectHandler(FrameStrip1, &FrameStrip::frameToggled, this, &T::FrameStrip1FrameToggled);
    connectHandler(FrameStrip1, &FrameStrip::selectionDropped, this,
                   &T::FrameStrip1SelectionDropped);
    connectHandler(FrameStrip1, &FrameStrip::menuWanted, this, &T::FrameStrip1MenuWanted);
    // Zooming changes whether a further step in or out is possible, so the zoom actions are set
    // again.
    connect(FrameStrip1, &FrameStrip::zoomChanged, this,
            [this] { runGuarded([&] { refreshEditActions(); }); });
    connect(&m_undoStack, &QUndoStack::indexChanged, this,
            [this] { runGuarded([&] { undoStackChanged(); }); });
    // Toggled, not clicked, on both sides: the menu item and the box stay in step however
    // either of them changes.
    connect(CheckBoxLoop, &QCheckBox::toggled, this, [this](bool checked) {
        // Keeps the menu item from reporting this change back to LoopActionToggled, which would
        // set the box again.
        const QSignalBlocker quiet(LoopAction);
        LoopAction->setChecked(checked);
    });
    // Space belongs to a focused button, which it presses, before it means Play/Stop.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        b->installEventFilter(this);
    // The stack signals only changes, so the first texts and states are set by hand.
    undoStackChanged();
}

void TfrmTimeline::undoStackChanged()
{
    UndoAction->setText(menuText(QStringLiteral("&Undo"), m_undoStack.undoText()));
    RedoAction->setText(menuText(QStringLiteral("&Redo"), m_undoStack.redoText()));
    UndoAction->setEnabled(m_undoStack.canUndo());
    RedoAction->setEnabled(m_undoStack.canRedo());
}

// Derives each action's state from the sequence, the selection and playback, so it can be called
// after any change and in any number.
void TfrmTimeline::refreshEditActions()
{
    const Sequence& s = sequence();
    // Playback moves the current frame without telling the selection.
    m_selection.follow(s.count(), s.selected(), false);
    const bool free = cubeFree();
    const int size = m_selection.size();
    // A selection that touches an end cannot move further that way, even if its other frames
    // could.
    const bool first = m_selection.contains(0);
    const bool last = m_selection.contains(s.count() - 1);
    const bool canDelete = free && size < s.count();
    // The whole selection must fit: with 10 frames selected, the animation may hold at most
    // MaxFrames - 10.
    const bool canDuplicate = free && s.count() + size <= Sequence::MaxFrames;
    ButtonDuplicate->setEnabled(canDuplicate);
    ButtonDelete->setEnabled(canDelete);
    ButtonMoveLeft->setEnabled(free && !first);
    ButtonMoveRight->setEnabled(free && !last);
    DuplicateAction->setEnabled(canDuplicate);
    // Unlike the button, the action does not depend on canDelete, so its key still reaches the
    // handler that explains a refusal.
    DeleteAction->setEnabled(free);
    CutAction->setEnabled(free);
    MoveLeftAction->setEnabled(free && !first);
    MoveRightAction->setEnabled(free && !last);
    for (QAction* a : {PasteAction, PasteBeforeAction, SelectAllAction, SetDurationAction,
                       GoToFrameAction, FirstFrameAction, LastFrameAction, PlayFromStartAction})
        a->setEnabled(free);
    NewFrameAction->setEnabled(free && s.canInsert());
    ReverseAction->setEnabled(free && size > 1);
    for (QAction* a : TransformActions)
        a->setEnabled(free);
    // Stays enabled during playback even when the cube is not free, as it is then the way to stop.
    PlayStopAction->setEnabled(free || playing());
    ZoomInAction->setEnabled(FrameStrip1->canZoomIn());
    ZoomOutAction->setEnabled(FrameStrip1->canZoomOut());
    {
        // This only mirrors the box and must not act like a user's toggle.
        const QSignalBlocker quiet(LoopAction);
        LoopAction->setChecked(CheckBoxLoop->isChecked());
    }
    // The view exists only once the history window has been opened. Picking an entry in it would
    // undo or redo steps, so it is off during playback.
    if (UndoView)
        UndoView->setEnabled(!playing());
}

// The argument comes from an m_selection call such as click or extendTo, so the selection has
// already changed when its current frame is applied here.
void TfrmTimeline::chooseFrames(int current)
{
    selectFrame(current);
}

// The indexes are positions after the pushed command, so call it only after the push. The first of
// them becomes the current frame.
void TfrmTimeline::selectAfter(const std::vector<int>& frames)
{
    if (frames.empty())
        return;
    m_selection.select(frames, frames.front());
    selectFrame(frames.front());
}

// For commands that leave the frames' places alone. The selection is copied first because the push
// may change it.
void TfrmTimeline::pushKeepingSelection(QUndoCommand* command)
{
    if (!command)
        return;
    const FrameSelection kept = m_selection;
    push(command);
    // The old selection returns only if it still fits: the same number of frames, and the current
    // one among them. With frames 3 to 5 kept and frame 9 now current, the new selection stands.
    if (kept.count() == sequence().count() && kept.contains(sequence().selected())) {
        m_selection = kept;
        m_selection.follow(sequence().count(), sequence().selected(), false);
    }
    FrameStrip1->refresh();
    refreshControls();
}

void TfrmTimeline::FrameStrip1FrameExtended(int frame)
{
    if (cubeFree())
        chooseFrames(m_selection.extendTo(frame));
}

void TfrmTimeline::FrameStrip1FrameToggled(int frame)
{
    if (cubeFree())
        chooseFrames(m_selection.toggle(frame));
}

// The gap is the index the first dropped frame takes when copying: two frames copied to gap 4
// become frames 4 and 5 and are selected there.
void TfrmTimeline::FrameStrip1SelectionDropped(int gap, bool copy)
{
    if (!cubeFree())
        return;
    const std::vector<int> chosen = m_selection.indexes();
    if (copy) {
        auto* command = InsertFramesCommand::make(m_document, gap, framesAt(sequence(), chosen),
                                                  QStringLiteral("Duplicate"));
        if (!command)
            return;
        push(command);
        selectAfter(run(gap, static_cast<int>(chosen.size())));
        return;
    }
    auto* command = ReorderFramesCommand::moveTo(m_document, chosen, gap);
    if (!command)
        return;
    // Asked before the push, which hands the command to the undo stack; the pointer should not be
    // used afterwards.
    const std::vector<int> movedTo = command->movedTo();
    push(command);
    selectAfter(movedTo);
}

void TfrmTimeline::FrameStrip1MenuWanted(QPoint globalPos)
{
    // Taken from the Edit menu as it is now: other parts of the window add to it after the
    // menus are built.
    StripMenu->clear();
    // The same action objects as in the Edit menu, so texts and enabled states match. They belong
    // elsewhere, so clearing this menu does not delete them.
    StripMenu->addActions(MenuEdit->actions());
    StripMenu->popup(globalPos);
}

void TfrmTimeline::ButtonDuplicateClick()
{
    if (!cubeFree())
        return;
    if (m_selection.size() == 1) {
        push(InsertFrameCommand::duplicate(m_document));
        return;
    }
    const std::vector<int> chosen = m_selection.indexes();
    // The copies go in as one block behind the last chosen frame: with 2, 5 and 6 selected they
    // become 7, 8 and 9.
    const int at = chosen.back() + 1;
    auto* command = InsertFramesCommand::make(m_document, at, framesAt(sequence(), chosen),
                                              QStringLiteral("Duplicate"));
    if (!command)
        return;
    push(command);
    selectAfter(run(at, static_cast<int>(chosen.size())));
}

void TfrmTimeline::ButtonDeleteClick()
{
    if (!cubeFree() ||
        refusedRemovingEveryFrame(m_selection.size(), sequence().count(), "deleted", LabelStatus))
        return;
    // With one frame selected it is the current one, so the single-frame command takes its index
    // from the sequence.
    if (m_selection.size() == 1)
        push(DeleteFrameCommand::make(m_document, sequence().selected()));
    else
        push(DeleteFramesCommand::make(m_document, m_selection.indexes()));
}

void TfrmTimeline::ButtonMoveLeftClick()
{
    if (!cubeFree())
        return;
    const int selected = sequence().selected();
    if (m_selection.size() == 1) {
        push(MoveFrameCommand::make(m_document, selected, selected - 1));
        return;
    }
    // Several frames move one place together; their new positions come from the command, because
    // they need not be adjacent.
    auto* command = ReorderFramesCommand::step(m_document, m_selection.indexes(), -1);
    if (!command)
        return;
    const std::vector<int> movedTo = command->movedTo();
    push(command);
    selectAfter(movedTo);
}

void TfrmTimeline::ButtonMoveRightClick()
{
    if (!cubeFree())
        return;
    const int selected = sequence().selected();
    if (m_selection.size() == 1) {
        push(MoveFrameCommand::make(m_document, selected, selected + 1));
        return;
    }
    auto* command = ReorderFramesCommand::step(m_document, m_selection.indexes(), 1);
    if (!command)
        return;
    const std::vector<int> movedTo = command->movedTo();
    push(command);
    selectAfter(movedTo);
}

// Only reads, so it needs no free cube and works during playback. The clipboard takes ownership of
// the data object.
void TfrmTimeline::CopyActionTriggered()
{
    QGuiApplication::clipboard()->setMimeData(
        new FramesMimeData(framesAt(sequence(), m_selection.indexes())));
}

void TfrmTimeline::CutActionTriggered()
{
    if (!cubeFree() ||
        refusedRemovingEveryFrame(m_selection.size(), sequence().count(), "cut", LabelStatus))
        return;
    // Made before the clipboard is touched, so a cut that cannot happen leaves its old contents
    // there.
    auto* command = DeleteFramesCommand::make(m_document, m_selection.indexes());
    if (!command)
        return;
    // Must precede the push, after which the selected indexes no longer name the frames being cut.
    CopyActionTriggered();
    command->setText(QStringLiteral("Cut %1 frame%2")
                         .arg(m_selection.size())
                         .arg(m_selection.size() == 1 ? "" : "s"));
    push(command);
}

void TfrmTimeline::paste(bool before)
{
    if (!cubeFree())
        return;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    std::vector<Frame> frames;
    try {
        // Thrown into the handler below so that an empty clipboard and unreadable contents lead to
        // the same message.
        if (!mime)
            throw SequenceFormatError(QStringLiteral("the clipboard is empty"));
        frames = FrameClipboard::take(*mime);
    } catch (const SequenceFormatError& e) {
        m_dialogs.showMessage(
            this, QStringLiteral("Paste"),
            QStringLiteral("The clipboard holds no frames to paste: %1.").arg(e.reason()),
            MessageIcon::Warning);
        return;
    }
    // With frame 4 current, Paste inserts at 5 and Paste before at 4.
    const int at = sequence().selected() + (before ? 0 : 1);
    // Counted now because the frames are moved into the command, yet both the message and the new
    // selection need the number.
    const int count = static_cast<int>(frames.size());
    auto* command =
        InsertFramesCommand::make(m_document, at, std::move(frames), QStringLiteral("Paste"));
    if (!command) {
        m_dialogs.showMessage(this, QStringLiteral("Paste"),
                              QStringLiteral("%1 more frames would make the animation longer "
                                             "than %2 frames; nothing was pasted.")
                                  .arg(count)
                                  .arg(Sequence::MaxFrames),
                              MessageIcon::Warning);
        return;
    }
    push(command);
    selectAfter(run(at, count));
}

void TfrmTimeline::PasteActionTriggered()
{
    paste(false);
}

void TfrmTimeline::PasteBeforeActionTriggered()
{
    paste(true);
}

void TfrmTimeline::SelectAllActionTriggered()
{
    // The current frame stays where it is, so the strip and controls are refreshed directly
    // instead of through selectFrame.
    m_selection.selectAll();
    FrameStrip1->refresh();
    refreshControls();
}

void TfrmTimeline::SetDurationActionTriggered()
{
    if (!cubeFree())
        return;
    // Digits still being typed are applied first, so the dialog starts from the value they give.
    finishDurationEdit();
    int value = sequence().selectedFrame().durationMs;
    const int size = m_selection.size();
    const QString label =
        size == 1 ? QStringLiteral("Duration of the frame (ms):")
                  : QStringLiteral("Duration of the %1 selected frames (ms):").arg(size);
    if (!m_dialogs.askNumber(this, QStringLiteral("Set duration"), label, value, 1, 65535))
        return;
    // Checked again before the narrowing cast to 16 bits, where 65536 would turn into 0.
    if (value < 1 || value > 65535)
        return;
    pushKeepingSelection(SetDurationsCommand::make(m_document, m_selection.indexes(),
                                                   static_cast<std::uint16_t>(value)));
}

void TfrmTimeline::ReverseActionTriggered()
{
    if (cubeFree())
        pushKeepingSelection(ReverseFramesCommand::make(m_document, m_selection.indexes()));
}

void TfrmTimeline::GoToFrameActionTriggered()
{
    if (!cubeFree())
        return;
    // The user counts from 1 and the sequence from 0: frame 1 in the dialog is index 0, hence the
    // value - 1 below.
    int value = sequence().selected() + 1;
    if (!m_dialogs.askNumber(this, QStringLiteral("Go to frame"),
                             QStringLiteral("Frame (1 to %1):").arg(sequence().count()), value, 1,
                             sequence().count()))
        return;
    if (value >= 1 && value <= sequence().count())
        chooseFrames(m_selection.click(value - 1));
}

void TfrmTimeline::FirstFrameActionTriggered()
{
    if (cubeFree())
        chooseFrames(m_selection.click(0));
}

void TfrmTimeline::LastFrameActionTriggered()
{
    if (cubeFree())
        chooseFrames(m_selection.click(sequence().count() - 1));
}

void TfrmTimeline::PlayStopActionTriggered()
{
    if (playing())
        ButtonStopClick();
    else
        ButtonPlayClick();
}

void TfrmTimeline::PlayFromStartActionTriggered()
{
    if (!cubeFree())
        return;
    // Chosen before playback starts, so that frame 0 is the current one when the play handler
    // runs.
    chooseFrames(m_selection.click(0));
    ButtonPlayClick();
}

// A box already in this state emits nothing, so the two controls cannot keep setting each other.
void TfrmTimeline::LoopActionToggled(bool checked)
{
    // The box's own toggled handler then does what a click on it does.
    CheckBoxLoop->setChecked(checked);
}

void TfrmTimeline::TransformActionTriggered(CubeOperation operation)
{
    // The wrap setting is read when the command is triggered, so a later change of it does not
    // affect this step.
    const CubeTransform transform(operation, WrapAroundAction->isChecked());
    if (!isVisible()) {
        // Without the animation window in use the menu works on what the editor shows,
        // and the step is the editor's like any other of its edits.
        m_main.editPattern(transform(EditCube), transform.name());
        return;
    }
    if (cubeFree())
        pushKeepingSelection(
            TransformFramesCommand::make(m_document, m_selection.indexes(), transform));
}

void TfrmTimeline::ZoomInActionTriggered()
{
    FrameStrip1->zoomIn();
}

void TfrmTimeline::ZoomOutActionTriggered()
{
    FrameStrip1->zoomOut();
}

void TfrmTimeline::ZoomToFitActionTriggered()
{
    FrameStrip1->zoomToFit();
}

void TfrmTimeline::UndoHistoryActionTriggered()
{
    // Built on first use and kept; later calls only show the same window again.
    if (!UndoHistoryWindow) {
        UndoHistoryWindow = form::named(new QWidget(this, Qt::Window), "UndoHistoryWindow");
        UndoHistoryWindow->setWindowTitle(QStringLiteral("Undo history"));
        UndoView = form::named(new QUndoView(&m_undoStack, UndoHistoryWindow), "UndoView");
        UndoView->setEmptyLabel(QStringLiteral("Start"));
        UndoView->setAccessibleName(QStringLiteral("Undo history"));
        auto* layout = new QVBoxLayout(UndoHistoryWindow);
        layout->addWidget(UndoView);
        UndoHistoryWindow->resize(320, 400);
        // Gives the new view its enabled state at once, in case the window is first opened during
        // playback.
        refreshEditActions();
    }
    form::showNonModal(UndoHistoryWindow);
}
