#pragma once

#include <memory>

class QString;
class QUndoStack;
class RecoveryStore;
class SequenceDocument;
class TTalvoCubeAboutWindow;
class TTalvoCubeConfWindow;
class TfrmEffects;
class TfrmLEDProject;
class TfrmLiveSound;
class TfrmNetwork;
class TfrmSounds;
class TfrmTimeline;
class UserDialogs;
struct NetworkPorts;

// The program's windows, created in their fixed order: the music and network windows reach
// into the main window at creation, so the main window comes first. The animation and its
// undo history exist from the start, so that undo works before the animation window was
// opened.
struct AppWindows
{
    std::unique_ptr<TfrmLEDProject> main;
    std::unique_ptr<TfrmSounds> sounds;
    std::unique_ptr<TTalvoCubeAboutWindow> about;
    std::unique_ptr<TTalvoCubeConfWindow> conf;
    std::unique_ptr<TfrmNetwork> network;
    std::unique_ptr<SequenceDocument> animation;
    std::unique_ptr<QUndoStack> undoStack;
    std::unique_ptr<TfrmTimeline> timeline;
    std::unique_ptr<TfrmEffects> effects;
    std::unique_ptr<TfrmLiveSound> liveSound;
    std::unique_ptr<RecoveryStore> recovery;

    AppWindows();
    AppWindows(AppWindows&&) noexcept;
    AppWindows& operator=(AppWindows&&) noexcept;
    ~AppWindows();

private:
    void release();
};

AppWindows createAppWindows(UserDialogs& dialogs);
// The network window listening and sending on the given ports (tests: loopback, free ports).
AppWindows createAppWindows(UserDialogs& dialogs, const NetworkPorts& ports);

// The program's own windows: as createAppWindows, with the audio layer's start (loading it,
// opening the output device) left until the main window has shown its first frame.
AppWindows createProgramWindows(UserDialogs& dialogs);

// Unsaved work kept against a crash in `folder`, written every `intervalMs` while the
// animation is modified; the work of programs that ended without a word is offered back by
// startProgram.
void keepRecovery(AppWindows& windows, const QString& folder, int intervalMs);
// The autosave interval: a minute, or VELLMOOR_AUTOSAVE_MS where a test needs it sooner.
int autosaveIntervalMs();
// The desktop session is ending: true when it may, after the question about a modified
// animation when the session lets us ask (`mayAsk`); otherwise the work is kept for
// recovery at once.
bool sessionMayEnd(TfrmTimeline& timeline, bool mayAsk);

// Opens the pattern named on the command line in the main window; a file that cannot be read
// is reported in the error box, and the program goes on with an empty pattern.
class QString;
void openFileAtStart(AppWindows& windows, const QString& path);

// The program's start once its windows exist: the main window shown and, once it has shown
// its first frame, unsaved work of an earlier run offered back and the file named on the
// command line (empty: none) opened. Nothing goes out to the network before that file is shown.
void startProgram(AppWindows& windows, const QString& file);
