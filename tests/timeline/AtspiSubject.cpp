// The program's two windows with a three-frame animation, shown until the process is ended:
// the subject that the accessibility-bus check reads as a screen reader would. Prints
// "ready" once both windows are up.
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QAction>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);
    AppWindows windows = createAppWindows(dialogs);
    windows.main->show();
    windows.main->AnimationAction->trigger();
    std::vector<Frame> frames(3);
    for (int k = 0; k < 3; ++k)
        frames[static_cast<std::size_t>(k)].durationMs = static_cast<std::uint16_t>(100 * (k + 1));
    windows.animation->sequence() = Sequence(std::move(frames));
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    // Never left behind by a check that gives up.
    QTimer::singleShot(120'000, &app, &QCoreApplication::quit);
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
