// GoogleTest main for tests that need the application object: windows, timers, sockets.
// The application is ours, so errors that leave a handler reach the error box as in the
// program; tests point that box at a RecordingDialogs.
#include "VellmoorApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    VellmoorApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
