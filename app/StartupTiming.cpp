#include "StartupTiming.h"

#include "FirstFrame.h"

#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void printAndEnd()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-frame %lld\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    // Only the start is measured: no questions, no clean-up.
    _exit(0);
}

} // namespace

void reportFirstFrameWhenAsked()
{
    if (qEnvironmentVariableIsSet("VELLMOOR_REPORT_FIRST_FRAME"))
        afterFirstFrame(printAndEnd);
}
