#pragma once

#include "CubeLink.h"
#include "CubeSimProcess.h"
#include "RecordingDialogs.h"
#include "VellmoorApplication.h"

#include <QTest>

#include <gtest/gtest.h>

// Puts the link back to its start state around each test and routes every box, the error
// box included, into a recorder.
class LinkFixture : public ::testing::Test
{
protected:
    RecordingDialogs dialogs;

    void SetUp() override
    {
        resetLink();
        app()->setDialogs(&dialogs);
        SetLinkDialogs(&dialogs);
    }
    void TearDown() override
    {
        resetLink();
        SetLinkDialogs(nullptr);
        app()->setDialogs(nullptr);
    }

    static void resetLink()
    {
        CloseLink(true);
        LinkBusy = false;
        LinkHost = QStringLiteral("127.0.0.1");
        LinkPort = QStringLiteral("12345");
        ReplyTrimCount = 1;
        ReplyPollLimit = 10;
        ReplyPollDelay = 1;
        LinkConnectTimeout = 20000;
        ConnectedHost.clear();
        ConnectedPort.clear();
    }
    static VellmoorApplication* app()
    {
        return qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    }
    // The main menu's way in: creates the link object when needed.
    static bool connectTo(const QString& port)
    {
        InitLink(false);
        SetLinkAddress(QStringLiteral("127.0.0.1"), port);
        OpenLink();
        return QTest::qWaitFor([] { return LinkConnected; }, 5000);
    }
    // Lets the event loop run, so socket events and the watch timer get their turn.
    static void settle(int ms = 40) { QTest::qWait(ms); }
};
