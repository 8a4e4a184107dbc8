#include "Startup.h"

#include "CubeLink.h"
#include "FirstFrame.h"
#include "HandlerGuard.h"
#include "RecoveryStore.h"
#include "SequenceDocument.h"
#include "SequenceHistory.h"
#include "TTalvoCubeAboutWindow.h"
#include "TTalvoCubeConfWindow.h"
#include "TfrmEffects.h"
#include "TfrmLEDProject.h"
#include "TfrmLiveSound.h"
#include "TfrmNetwork.h"
#include "TfrmSounds.h"
#include "TfrmTimeline.h"

#include <QApplication>
#include <QPointer>
#include <QSessionManager>

namespace {

// Every edit is a step. Steps share their frames' pictures with the animation, and the
// history also keeps to its memory ceiling, so even steps that replace a whole animation
// fit.
constexpr int UndoSteps = 1000;
constexpr int AutosaveIntervalMs = 60 * 1000;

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
    liveSound = std::move(other.liveSound);
    recovery = std::move(other.recovery);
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
    // Live sound shows through the editor and adds to its menu.
    liveSound.reset();
    // The effects window inserts into the animation and previews through the editor.
    effects.reset();
    // The animation window goes before the history and the animation it works on, and the
    // recovery files it writes after it.
    timeline.reset();
    recovery.reset();
    if (main) {
        main->attachNetworkWindow(nullptr);
        main->attachAnimationWindow(nullptr);
        main->attachEffectsWindow(nullptr);
        main->attachUndoStack(nullptr);
        main->setCloseGuard({});
    }
    undoStack.reset();
    animation.reset();
    conf.reset();
    about.reset();
    sounds.reset();
    main.reset();
}

namespace {

AppWindows createWindows(UserDialogs& dialogs, const NetworkPorts& ports,
                         TfrmSounds::SoundStart soundStart);

} // namespace

AppWindows createAppWindows(UserDialogs& dialogs)
{
    return createAppWindows(dialogs, NetworkPorts{});
}

AppWindows createAppWindows(UserDialogs& dialogs, const NetworkPorts& ports)
{
    return createWindows(dialogs, ports, TfrmSounds::SoundStart::Now);
}

AppWindows createProgramWindows(UserDialogs& dialogs)
{
    AppWindows w = createWindows(dialogs, NetworkPorts{}, TfrmSounds::SoundStart::Later);
    // Opening the output device probes the sound system (a second display connection, every
    // ALSA card); the first screen need not wait for that, and "Musik ..." waits for it.
    afterFirstFrame([sounds = QPointer<TfrmSounds>(w.sounds.get())] {
        if (sounds)
            runGuarded([&] { sounds->startSound(); });
    });
    return w;
}

namespace {

AppWindows createWindows(UserDialogs& dialogs, const NetworkPorts& ports,
                         TfrmSounds::SoundStart soundStart)
{
    AppWindows w;
    SetLinkDialogs(&dialogs);
    w.main = std::make_unique<TfrmLEDProject>(dialogs);
    w.sounds = std::make_unique<TfrmSounds>(*w.main, dialogs, nullptr, soundStart);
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
    w.effects->songBeats = [timeline = w.timeline.get()] { return timeline->songBeats(); };
    w.liveSound = std::make_unique<TfrmLiveSound>(*w.main, dialogs);
    w.liveSound->attachAnimation(*w.animation, *w.undoStack);
    w.liveSound->setAttribute(Qt::WA_QuitOnClose, false);
    // Closing the main window ends the program: a modified animation is asked about first.
    w.main->setCloseGuard([timeline = w.timeline.get()] {
        if (!timeline->maybeKeepChanges())
            return false;
        timeline->programEnding();
        return true;
    });
    // Closing the main window ends the program, whatever else is open.
    for (QWidget* secondary :
         {static_cast<QWidget*>(w.sounds.get()), static_cast<QWidget*>(w.about.get()),
          static_cast<QWidget*>(w.conf.get()), static_cast<QWidget*>(w.network.get()),
          static_cast<QWidget*>(w.timeline.get()), static_cast<QWidget*>(w.effects.get())})
        secondary->setAttribute(Qt::WA_QuitOnClose, false);
    return w;
}

} // namespace

void keepRecovery(AppWindows& windows, const QString& folder, int intervalMs)
{
    windows.timeline->attachRecovery(nullptr, intervalMs);
    windows.recovery = std::make_unique<RecoveryStore>(folder, QCoreApplication::applicationPid());
    windows.timeline->attachRecovery(windows.recovery.get(), intervalMs);
    TfrmTimeline* timeline = windows.timeline.get();
    // Direct: the session manager waits for the answer inside the signal.
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, timeline,
        [timeline](QSessionManager& manager) {
            runGuarded([&] {
                const bool mayAsk = manager.allowsInteraction();
                const bool mayEnd = sessionMayEnd(*timeline, mayAsk);
                if (mayAsk)
                    manager.release();
                if (!mayEnd)
                    manager.cancel();
            });
        },
        Qt::DirectConnection);
}

int autosaveIntervalMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELLMOOR_AUTOSAVE_MS", &ok);
    return ok && ms > 0 ? ms : AutosaveIntervalMs;
}

bool sessionMayEnd(TfrmTimeline& timeline, bool mayAsk)
{
    if (!timeline.modified()) {
        timeline.programEnding();
        return true;
    }
    if (!mayAsk) {
        timeline.autosave();
        return true;
    }
    if (!timeline.maybeKeepChanges())
        return false;
    timeline.programEnding();
    return true;
}

void openFileAtStart(AppWindows& windows, const QString& path)
{
    runGuarded([&] { windows.main->LoadProjectFile(path); });
}

void startProgram(AppWindows& windows, const QString& file)
{
    windows.main->show();
    // With the window up, so the question has it to stand on; before the file, which is
    // then opened into whatever the user chose. The scan for left-behind work waits for
    // the first frame, as the file does.
    afterFirstFrame([main = QPointer<TfrmLEDProject>(windows.main.get()), &windows] {
        if (main)
            runGuarded([&] { windows.timeline->offerRecovery(); });
    });
    if (file.isEmpty())
        return;
    // The cube on the network gets the file's pattern first, not the empty cube before it.
    windows.network->holdSending(true);
    // After the window is up, so an error box has the window to stand on.
    afterFirstFrame([main = QPointer<TfrmLEDProject>(windows.main.get()), &windows, file] {
        if (!main)
            return;
        openFileAtStart(windows, file);
        windows.network->holdSending(false);
    });
}
