// The Edit, Frame, Transform and View menus: every frame action the buttons offer, with
// the keys people expect from other sequencers.
#include "TfrmTimeline.h"

#include "FrameStrip.h"
#include "HandlerGuard.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

namespace {

// Appends to the end of the menu, so the order of the calls below is the order the user sees. The
// menu owns the new action; the pointer returned is kept in a member so that later steps can
// connect it, add it to the window or insert beside it.
QAction* item(QMenu* menu, const char* name, const QString& text,
              const QKeySequence& key = QKeySequence())
{
    auto* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    // Without a key the action keeps no shortcut, as for Reverse or Undo history.
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

} // namespace

// Has to run before buildKeys and buildOnionSkinItem: they insert their own items before
// FirstFrameAction, PlayFromStartAction and UndoHistoryAction, and buildKeys gives the entries of
// TransformActions their shortcuts. The four menus, UndoAction and RedoAction must exist already,
// since they are used here without a check.
void TfrmTimeline::buildEditMenus()
{
    using T = TfrmTimeline;
    UndoAction->setText(QStringLiteral("&Undo"));
    RedoAction->setText(QStringLiteral("&Redo"));
    MenuEdit->addAction(UndoAction);
    MenuEdit->addAction(RedoAction);
    MenuEdit->addSeparator();
    // A standard key stands for the platform's own binding, and as a single QKeySequence it holds
    // just the first one where the platform has several.
    CutAction = item(MenuEdit, "CutAction", QStringLiteral("Cu&t"), QKeySequence::Cut);
    CopyAction = item(MenuEdit, "CopyAction", QStringLiteral("&Copy"), QKeySequence::Copy);
    PasteAction = item(MenuEdit, "PasteAction", QStringLiteral("&Paste"), QKeySequence::Paste);
    PasteBeforeAction = item(MenuEdit, "PasteBeforeAction", QStringLiteral("Paste &before"),
                             Qt::CTRL | Qt::SHIFT | Qt::Key_V);
    DeleteAction = item(MenuEdit, "DeleteAction", QStringLiteral("&Delete"), Qt::Key_Delete);
    MenuEdit->addSeparator();
    SelectAllAction =
        item(MenuEdit, "SelectAllAction", QStringLiteral("Select &all"), QKeySequence::SelectAll);
    DuplicateAction =
        item(MenuEdit, "DuplicateAction", QStringLiteral("Dup&licate"), Qt::CTRL | Qt::Key_D);
    SetDurationAction = item(MenuEdit, "SetDurationAction", QStringLiteral("Set durat&ion ..."));
    ReverseAction = item(MenuEdit, "ReverseAction", QStringLiteral("Re&verse"));

    NewFrameAction =
        item(MenuFrame, "NewFrameAction", QStringLiteral("&New frame"), Qt::Key_Insert);
    MoveLeftAction =
        item(MenuFrame, "MoveLeftAction", QStringLiteral("Move &left"), Qt::CTRL | Qt::Key_Left);
    MoveRightAction =
        item(MenuFrame, "MoveRightAction", QStringLiteral("Move &right"), Qt::CTRL | Qt::Key_Right);
    MenuFrame->addSeparator();
    GoToFrameAction = item(MenuFrame, "GoToFrameAction", QStringLiteral("&Go to frame ..."),
                           Qt::CTRL | Qt::Key_G);
    FirstFrameAction =
        item(MenuFrame, "FirstFrameAction", QStringLiteral("&First frame"), Qt::Key_Home);
    LastFrameAction =
        item(MenuFrame, "LastFrameAction", QStringLiteral("La&st frame"), Qt::Key_End);
    MenuFrame->addSeparator();
    PlayStopAction = item(MenuFrame, "PlayStopAction", QStringLiteral("&Play/Stop"), Qt::Key_Space);
    PlayFromStartAction =
        item(MenuFrame, "PlayFromStartAction", QStringLiteral("Play from s&tart"));
    LoopAction = item(MenuFrame, "LoopAction", QStringLiteral("L&oop"));
    LoopAction->setCheckable(true);

    // The order counts twice: it is the order in the menu, and buildKeys pairs the entries with
    // TransformKeys by position. ShiftUp is third here and so gets the third key, Alt+Up; moving
    // an entry here alone would shift the keys onto other operations.
    const CubeOperation operations[] = {
        CubeOperation::ShiftLeft,       CubeOperation::ShiftRight,
        CubeOperation::ShiftUp,         CubeOperation::ShiftDown,
        CubeOperation::ShiftForward,    CubeOperation::ShiftBack,
        CubeOperation::RotateVertical,  CubeOperation::RotateFrontBack,
        CubeOperation::RotateLeftRight, CubeOperation::MirrorLeftRight,
        CubeOperation::MirrorTopBottom, CubeOperation::MirrorFrontBack,
        CubeOperation::Invert,
    };
    // Catches a missing or surplus entry, but not two that changed places.
    static_assert(std::size(operations) == CubeOperationCount);
    for (CubeOperation op : operations) {
        // The separators hang on particular operations, not on positions. The result is six shifts
        // with Wrap around below them, three turns, three mirrors, then Invert by itself. Wrap
        // around stays out of TransformActions, so it does not upset the pairing with the keys.
        if (op == CubeOperation::RotateVertical) {
            WrapAroundAction =
                item(MenuTransform, "WrapAroundAction", QStringLiteral("&Wrap around"));
            WrapAroundAction->setCheckable(true);
            MenuTransform->addSeparator();
        } else if (op == CubeOperation::MirrorLeftRight || op == CubeOperation::Invert) {
            MenuTransform->addSeparator();
        }
        QAction* action = MenuTransform->addAction(CubeTransform(op).name());
        action->setObjectName(QStringLiteral("TransformAction%1").arg(static_cast<int>(op)));
        // The handler needs to know the operation, which the signal does not carry, so a lambda
        // holds a copy of op; the loop variable is gone by the time the item is used.
        connect(action, &QAction::triggered, this,
                [this, op] { runGuarded([&] { TransformActionTriggered(op); }); });
        TransformActions << action;
    }

    // The setShortcuts call below replaces the key given here, which is why ZoomIn is listed there
    // again.
    ZoomInAction = item(MenuView, "ZoomInAction", QStringLiteral("Zoom &in"), QKeySequence::ZoomIn);
    // Ctrl+= too: the same key as Ctrl++ without Shift on most keyboards.
    ZoomInAction->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ZoomOutAction =
        item(MenuView, "ZoomOutAction", QStringLiteral("Zoom ou&t"), QKeySequence::ZoomOut);
    ZoomToFitAction =
        item(MenuView, "ZoomToFitAction", QStringLiteral("Zoom to &fit"), Qt::CTRL | Qt::Key_0);
    UndoHistoryAction = item(MenuView, "UndoHistoryAction", QStringLiteral("&Undo history"));

    // Added to the window as well, so the keys do not depend on the menus alone; the menus remain
    // the owners. These are the items created above with a key; the transforms follow in
    // buildKeys, once they have theirs.
    for (QAction* a : {CutAction, CopyAction, PasteAction, PasteBeforeAction, DeleteAction,
                       SelectAllAction, DuplicateAction, NewFrameAction, MoveLeftAction,
                       MoveRightAction, GoToFrameAction, FirstFrameAction, LastFrameAction,
                       PlayStopAction, ZoomInAction, ZoomOutAction, ZoomToFitAction})
        addAction(a);

    StripMenu = new QMenu(this);
    StripMenu->setObjectName(QStringLiteral("StripMenu"));

    // Takes handlers without parameters, so the checked flag that triggered sends is not passed
    // on.
    const auto on = [this](QAction* action, void (T::*handler)()) {
        connectHandler(action, &QAction::triggered, this, handler);
    };
    on(CutAction, &T::CutActionTriggered);
    on(CopyAction, &T::CopyActionTriggered);
    on(PasteAction, &T::PasteActionTriggered);
    on(PasteBeforeAction, &T::PasteBeforeActionTriggered);
    on(DeleteAction, &T::DeleteActionTriggered);
    on(SelectAllAction, &T::SelectAllActionTriggered);
    // Duplicate, New frame and the two moves run the ButtonClick handlers, so a change in one of
    // those also changes the menu item and its key.
    on(DuplicateAction, &T::ButtonDuplicateClick);
    on(SetDurationAction, &T::SetDurationActionTriggered);
    on(ReverseAction, &T::ReverseActionTriggered);
    on(NewFrameAction, &T::ButtonNewFrameClick);
    on(MoveLeftAction, &T::ButtonMoveLeftClick);
    on(MoveRightAction, &T::ButtonMoveRightClick);
    on(GoToFrameAction, &T::GoToFrameActionTriggered);
    on(FirstFrameAction, &T::FirstFrameActionTriggered);
    on(LastFrameAction, &T::LastFrameActionTriggered);
    on(PlayStopAction, &T::PlayStopActionTriggered);
    on(PlayFromStartAction, &T::PlayFromStartActionTriggered);
    on(ZoomInAction, &T::ZoomInActionTriggered);
    on(ZoomOutAction, &T::ZoomOutActionTriggered);
    on(ZoomToFitAction, &T::ZoomToFitActionTriggered);
    on(UndoHistoryAction, &T::UndoHistoryActionTriggered);
    // Connected to toggled, not triggered, because the handler must also hear of a change made by
    // setChecked, and it needs the new state.
    connectHandler(LoopAction, &QAction::toggled, this, &T::LoopActionToggled);
}
