#pragma once

// Start-up timing for the benchmark that compares the program with a bare Qt window: when
// VELLMOOR_REPORT_FIRST_FRAME is set, the program prints "first-frame NS" (CLOCK_MONOTONIC)
// once the 3D view has shown its first frame, and ends there without a word. Called before
// anything else waits for the first frame, so that nothing of that is counted.
void reportFirstFrameWhenAsked();
