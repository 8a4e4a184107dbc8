// GoogleTest main for tests that need the application object: windows, timers, sockets.
// The application is ours, so errors that leave a handler reach the error box as in the
// program; tests point that box at a RecordingDialogs. Settings go to a folder of the test
// run's own, never the user's.
#include "PrivateSettings.h"
#include "VellmoorApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
