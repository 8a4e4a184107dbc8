// The onion skin's items in the View menu: on or off, and how many frames each way; both
// kept for the next start.
#include "TfrmTimeline.h"

#include "HandlerGuard.h"
#include "OnionSkin.h"
#include "ProgramSettings.h"
#include "TfrmLEDProject.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>

namespace {

const QString OnionSkinKey = QStringLiteral("Animation/OnionSkin");
const QString OnionSkinFramesKey = QStringLiteral("Animation/OnionSkinFrames");

} // namespace

void TfrmTimeline::OnionSkinActionToggled(bool checked)
{
    programSettings().setValue(OnionSkinKey, checked);
    updateOnionSkin();
}

void TfrmTimeline::OnionSkinFramesActionToggled(int frames, bool checked)
{
    // The group unchecks the item left as well; only the one chosen counts.
    if (!checked)
        return;
    m_onionSkinFrames = frames;
    programSettings().setValue(OnionSkinFramesKey, frames);
    updateOnionSkin();
}

void TfrmTimeline::updateOnionSkin()
{
    const Sequence& s = m_document.sequence();
    if (!OnionSkinAction || !OnionSkinAction->isChecked())
        m_main.setOnionSkin(std::nullopt);
    else if (m_onionSkinFrames <= 1)
        // One frame back only, the skin the grid has always drawn.
        m_main.setOnionSkin(s.selected() == 0
                                ? std::nullopt
                                : std::optional(s.frame(s.selected() - 1).cube.bytes()));
    else
        m_main.setOnionTints(OnionSkin::tints(s, s.selected(), m_onionSkinFrames));
}

void TfrmTimeline::buildOnionSkinItem()
{
    const QSettings settings = programSettings();
    m_onionSkinFrames =
        std::clamp(settings.value(OnionSkinFramesKey, 1).toInt(), 1, OnionSkin::MaxDepth);
    // Between the zoom and the undo history, where a view's options belong.
    OnionSkinAction = new QAction(QStringLiteral("&Onion skin"), MenuView);
    MenuView->insertAction(UndoHistoryAction, OnionSkinAction);
    OnionSkinAction->setObjectName(QStringLiteral("OnionSkinAction"));
    OnionSkinAction->setCheckable(true);
    MenuOnionSkinFrames = new QMenu(QStringLiteral("Onion skin frame&s"), MenuView);
    MenuOnionSkinFrames->setObjectName(QStringLiteral("MenuOnionSkinFrames"));
    MenuView->insertMenu(UndoHistoryAction, MenuOnionSkinFrames);
    auto* group = new QActionGroup(MenuOnionSkinFrames);
    for (int frames = 1; frames <= OnionSkin::MaxDepth; ++frames) {
        QAction* action = MenuOnionSkinFrames->addAction(
            frames == 1 ? QStringLiteral("&1 frame each way")
                        : QStringLiteral("&%1 frames each way").arg(frames));
        action->setObjectName(QStringLiteral("OnionSkinFrames%1Action").arg(frames));
        action->setCheckable(true);
        action->setChecked(frames == m_onionSkinFrames);
        group->addAction(action);
        // Toggled: an assistive tool's "Toggle" changes the item without triggering it.
        connect(action, &QAction::toggled, this, [this, frames](bool checked) {
            runGuarded([&] { OnionSkinFramesActionToggled(frames, checked); });
        });
        OnionSkinFramesActions << action;
    }
    {
        // As it was left; restoring it stores nothing.
        const QSignalBlocker quiet(OnionSkinAction);
        OnionSkinAction->setChecked(settings.value(OnionSkinKey, false).toBool());
    }
    connectHandler(OnionSkinAction, &QAction::toggled, this, &TfrmTimeline::OnionSkinActionToggled);
    updateOnionSkin();
}
