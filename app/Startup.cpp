#include "Startup.h"

#include "CubeLink.h"
#include "HandlerGuard.h"
#include "SequenceDocument.h"
#include "SequenceHistory.h"
#include "TTalvoCubeAboutWindow.h"
#include "TTalvoCubeConfWindow.h"
#include "TfrmEffects.h"
#include "TfrmLEDProject.h"
#include "TfrmNetwork.h"
#include "TfrmSounds.h"
#include "TfrmTimeline.h"

#include <QTimer>

namespace {

// Every edit is a step. Steps share their frames' pictures with the animation, and the
// history also keeps to its memory ceiling, so even steps that replace a whole animation
// fit.
constexpr int UndoSteps = 1000;

} // namespace

AppWindows::AppWindows() = default;
AppWindows::AppWindows(AppWindows&&) noexcept = default;
AppWindows& AppWindows::operator=(AppWindows&& other) noexcept
{
    // Member-wise assignment would free the main window before the windows that refer to it.
    release();
    main = std::move(other.main);
    sounds = std::move(other.sounds);
    about = std::move(other.about);
    conf = std::move(other.conf);
    network = std::move(other.network);
    animation = std::move(other.animation);
    undoStack = std::move(other.undoStack);
    timeline = std::move(other.timeline);
    effects = std::move(other.effects);
    return *this;
}

AppWindows::~AppWindows()
{
    release();
}

void AppWindows::release()
{
    // Secondary windows go first; they refer to the main window, never the other way round.
    network.reset();
    // The effects window inserts into the animation and previews through the editor.
    effects.reset();
    // The animation window goes before the history and the animation it works on.
    timeline.reset();
    if (main) {
        main->attachNetworkWindow(nullptr);
        main->attachAnimationWindow(nullptr);
        main->attachEffectsWindow(nullptr);
        main->attachUndoStack(nullptr);
    }
    undoStack.reset();
    animation.reset();
    conf.reset();
    about.reset();
    sounds.reset();
    main.reset();
}

AppWindows createAppWindows(UserDialogs& dialogs)
{
    return createAppWindows(dialogs, NetworkPorts{});
}

AppWindows createAppWindows(UserDialogs& dialogs, const NetworkPorts& ports)
{
    AppWindows w;
    SetLinkDialogs(&dialogs);
    w.main = std::make_unique<TfrmLEDProject>(dialogs);
    w.sounds = std::make_unique<TfrmSounds>(*w.main, dialogs);
    w.about = std::make_unique<TTalvoCubeAboutWindow>(dialogs);
    w.conf = std::make_unique<TTalvoCubeConfWindow>(*w.about, dialogs);
    w.main->attachConfWindow(w.conf.get());
    w.network = std::make_unique<TfrmNetwork>(*w.main, ports);
    w.main->attachNetworkWindow(w.network.get());
    w.animation = std::make_unique<SequenceDocument>();
    w.undoStack = std::make_unique<SequenceHistory>();
    w.undoStack->setUndoLimit(UndoSteps);
    w.main->attachUndoStack(w.undoStack.get());
    w.timeline = std::make_unique<TfrmTimeline>(*w.main, *w.animation, *w.undoStack, dialogs);
    w.main->attachAnimationWindow(w.timeline.get());
    w.effects = std::make_unique<TfrmEffects>(*w.main, *w.animation, *w.undoStack, dialogs);
    w.main->attachEffectsWindow(w.effects.get());
    // Closing the main window ends the program, whatever else is open.
    for (QWidget* secondary :
         {static_cast<QWidget*>(w.sounds.get()), static_cast<QWidget*>(w.about.get()),
          static_cast<QWidget*>(w.conf.get()), static_cast<QWidget*>(w.network.get()),
          static_cast<QWidget*>(w.timeline.get()), static_cast<QWidget*>(w.effects.get())})
        secondary->setAttribute(Qt::WA_QuitOnClose, false);
    return w;
}

void openFileAtStart(AppWindows& windows, const QString& path)
{
    runGuarded([&] { windows.main->LoadProjectFile(path); });
}

void startProgram(AppWindows& windows, const QString& file)
{
    windows.main->show();
    if (file.isEmpty())
        return;
    // The cube on the network gets the file's pattern first, not the empty cube before it.
    windows.network->holdSending(true);
    // After the window is up, so an error box has the window to stand on.
    QTimer::singleShot(0, windows.main.get(), [&windows, file] {
        openFileAtStart(windows, file);
        windows.network->holdSending(false);
    });
}
