// Keys: the animation's commands from the main window, where the frames are drawn, the
// transforms' keys, and which control a key belongs to when several could take it.
#include "TfrmTimeline.h"

#include "FrameStrip.h"
#include "HandlerGuard.h"
#include "TfrmLEDProject.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

namespace {

// The transforms' keys, in CubeOperation's order. Alt with a key of the direction for the
// shifts (Page Up and Down for the depth), Alt with a digit for the turns and mirrors: none
// of them types text, moves a slider or opens a menu in either window.
const QKeySequence TransformKeys[] = {
    QKeySequence(Qt::ALT | Qt::Key_Left),   QKeySequence(Qt::ALT | Qt::Key_Right),
    QKeySequence(Qt::ALT | Qt::Key_Up),     QKeySequence(Qt::ALT | Qt::Key_Down),
    QKeySequence(Qt::ALT | Qt::Key_PageUp), QKeySequence(Qt::ALT | Qt::Key_PageDown),
    QKeySequence(Qt::ALT | Qt::Key_1),      QKeySequence(Qt::ALT | Qt::Key_2),
    QKeySequence(Qt::ALT | Qt::Key_3),      QKeySequence(Qt::ALT | Qt::Key_4),
    QKeySequence(Qt::ALT | Qt::Key_5),      QKeySequence(Qt::ALT | Qt::Key_6),
    QKeySequence(Qt::CTRL | Qt::Key_I),
};
static_assert(std::size(TransformKeys) == CubeOperationCount);

} // namespace

QString TfrmTimeline::selectionStatusText(int selected, int count)
{
    if (selected <= 1)
        return {};
    return QStringLiteral(" · %1 of %2 selected").arg(selected).arg(count);
}

void TfrmTimeline::buildKeys()
{
    using T = TfrmTimeline;
    // The arrows belong to the strip here and to the layer track bar in the main window;
    // these two work in both.
    PreviousFrameAction = new QAction(QStringLiteral("Pre&vious frame"), this);
    PreviousFrameAction->setObjectName(QStringLiteral("PreviousFrameAction"));
    PreviousFrameAction->setShortcut(Qt::Key_Comma);
    NextFrameAction = new QAction(QStringLiteral("Ne&xt frame"), this);
    NextFrameAction->setObjectName(QStringLiteral("NextFrameAction"));
    NextFrameAction->setShortcut(Qt::Key_Period);
    MenuFrame->insertActions(FirstFrameAction, {PreviousFrameAction, NextFrameAction});
    addActions({PreviousFrameAction, NextFrameAction});
    connectHandler(PreviousFrameAction, &QAction::triggered, this,
                   &T::PreviousFrameActionTriggered);
    connectHandler(NextFrameAction, &QAction::triggered, this, &T::NextFrameActionTriggered);

    PlaySelectionAction = new QAction(QStringLiteral("Pl&ay selection"), this);
    PlaySelectionAction->setObjectName(QStringLiteral("PlaySelectionAction"));
    PlaySelectionAction->setShortcut(Qt::SHIFT | Qt::Key_Space);
    MenuFrame->insertAction(PlayFromStartAction, PlaySelectionAction);
    EscapeAction = new QAction(QStringLiteral("Stop"), this);
    EscapeAction->setObjectName(QStringLiteral("EscapeAction"));
    EscapeAction->setShortcut(Qt::Key_Escape);
    addActions({PlaySelectionAction, EscapeAction});
    connectHandler(PlaySelectionAction, &QAction::triggered, this,
                   &T::PlaySelectionActionTriggered);
    connectHandler(EscapeAction, &QAction::triggered, this, &T::EscapeActionTriggered);

    for (int i = 0; i < TransformActions.size(); ++i)
        TransformActions[i]->setShortcut(TransformKeys[i]);
    addActions(TransformActions);

    // In the main window the same commands, as keys only (its menus stay as they are). Each
    // is a copy that triggers this window's action, so it is refused exactly when that is.
    const struct
    {
        QAction* target;
        bool showsAnimation;
    } commands[] = {
        {NewFrameAction, true},      {DuplicateAction, true},     {DeleteAction, true},
        {PreviousFrameAction, true}, {NextFrameAction, true},     {PlayStopAction, true},
        {SaveAction, true},          {PlaySelectionAction, true}, {EscapeAction, false},
    };
    QList<QAction*> targets;
    // Undo and redo have the main window's own shortcuts already.
    for (const auto& c : commands)
        targets << c.target;
    targets << TransformActions;
    for (QAction* target : targets) {
        bool shows = false;
        for (const auto& c : commands)
            if (c.target == target)
                shows = c.showsAnimation;
        auto* key = new QAction(target->text(), this);
        key->setObjectName(QStringLiteral("Main") + target->objectName());
        key->setShortcuts(target->shortcuts());
        m_main.addAction(key);
        connect(key, &QAction::triggered, this, [this, target, shows] {
            runGuarded([&] { MainWindowKeyTriggered(target, shows); });
        });
        MainWindowKeys << key;
    }

    // A click leaves the focus where it was, so Space still plays after a button was used
    // with the mouse; a button reached by Tab keeps Space (see eventFilter). The main
    // window's buttons keep their own focus rules and Space while they hold the focus.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        b->setFocusPolicy(Qt::TabFocus);
    for (QAbstractButton* b : m_main.findChildren<QAbstractButton*>())
        b->installEventFilter(this);
}

void TfrmTimeline::MainWindowKeyTriggered(QAction* target, bool showsAnimation)
{
    if (showsAnimation && !isVisible()) {
        // What the key did is seen at once, and the user goes on drawing.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    target->trigger();
}

void TfrmTimeline::PreviousFrameActionTriggered()
{
    const int frame = sequence().selected() - 1;
    if (cubeFree() && frame >= 0)
        chooseFrames(m_selection.click(frame));
}

void TfrmTimeline::NextFrameActionTriggered()
{
    const int frame = sequence().selected() + 1;
    if (cubeFree() && frame < sequence().count())
        chooseFrames(m_selection.click(frame));
}

void TfrmTimeline::EscapeActionTriggered()
{
    // A drag is the nearer thing to end: the frames stay where they were.
    if (FrameStrip1->cancelDrag())
        return;
    if (playing())
        endPlayback();
}
