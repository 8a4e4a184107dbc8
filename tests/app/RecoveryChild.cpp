// A program run by app_recovery_test: the real windows and recovery as start-up makes them,
// edited as a user would (cells clicked, frames added, durations typed). It writes the
// animation it ends up with to the file named second, prints "edited", and prints "kept" once
// the recovery file holds exactly that; then it waits to be killed or told to end.
#include "LedseqFormat.h"
#include "PaintBox.h"
#include "PrivateSettings.h"
#include "QuitSignals.h"
#include "RecordingDialogs.h"
#include "RecoveryStore.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: recovery_child RECOVERY_FOLDER EXPECTED_FILE\n", stderr);
        return 2;
    }
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);
    AppWindows windows = createAppWindows(dialogs);
    keepRecovery(windows, args[1], autosaveIntervalMs());
    endOnSignals(windows);
    startProgram(windows, QString());
    TfrmLEDProject& w = *windows.main;
    TfrmTimeline& t = *windows.timeline;
    for (int k = 0; k < 5; ++k) {
        if (k > 0)
            t.ButtonNewFrame->click();
        QTest::mouseRelease(w.PaintBox1, Qt::LeftButton, {},
                            QPoint(4 + k * 24 + 10, 4 + (7 - k) * 24 + 10));
        t.SpinDuration->setValue(100 + 10 * k);
    }
    const QByteArray expected = LedseqFormat::toBytes(windows.animation->sequence());
    {
        QFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly) || out.write(expected) != expected.size())
            return 3;
    }
    std::fputs("edited\n", stdout);
    std::fflush(stdout);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile kept(windows.recovery->ownFile());
        if (kept.open(QIODevice::ReadOnly) && kept.readAll() == expected) {
            std::fputs("kept\n", stdout);
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(20);
    return app.exec();
}
