// The Edit, Frame, Transform and View menus: every frame action the buttons offer, with
// the keys people expect from other sequencers.
#include "TfrmTimeline.h"

#include <QAction>
#include <QMenu>

void TfrmTimeline::buildEditMenus()
{
    UndoAction->setText(QStringLiteral("&Undo"));
    RedoAction->setText(QStringLiteral("&Redo"));
    MenuEdit->addAction(UndoAction);
    MenuEdit->addAction(RedoAction);
}
