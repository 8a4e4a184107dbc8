#pragma once

#include <functional>

// What the program does only once its first screen is up: `work` runs right after the 3D
// view has put its first frame on the screen, in the order given (also when asked before the
// view exists). When the event loop starts without a view that can draw (no OpenGL) it runs
// then; should the view never be shown, it runs after `FirstFrameGiveUpMs` all the same.
void afterFirstFrame(std::function<void()> work);

inline constexpr int FirstFrameGiveUpMs = 2000;
