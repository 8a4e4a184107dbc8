#include "AudioLibrary.h"
#include "CommandLine.h"
#include "QtUserDialogs.h"
#include "QuitSignals.h"
#include "RecoveryStore.h"
#include "Startup.h"
#include "StartupTiming.h"
#include "VellmoorApplication.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Answered before QApplication exists, which would need a display.
    CommandLine early;
    if (asksForHelpOrVersion(argc, argv, early)) {
        if (early.action == CommandLine::Action::Help)
            std::fputs(qPrintable(usageText()), stdout);
        else
            std::fputs(
                qPrintable(versionText(QString::fromStdString(AudioLib::FindAudioLibrary()))),
                stdout);
        return 0;
    }

    VellmoorApplication app(argc, argv);
    const CommandLine command = parseCommandLine(app.arguments().mid(1));
    if (command.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "vellmoor: %s\n%s", qPrintable(command.error),
                     qPrintable(usageText()));
        return 2;
    }
    QtUserDialogs dialogs;
    app.setDialogs(&dialogs);
    reportFirstFrameWhenAsked();

    // Named while the application still has its short name, which the main window changes.
    const QString recoveryFolder = RecoveryStore::defaultFolder();
    AppWindows windows = createProgramWindows(dialogs);
    keepRecovery(windows, recoveryFolder, autosaveIntervalMs());
    endOnSignals(windows);
    startProgram(windows, command.file);
    const int result = app.exec();
    app.setDialogs(nullptr);
    return result;
}
