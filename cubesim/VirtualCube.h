#pragma once

// The substitute controller's window: each frame it receives, drawn with the editor's 3D view.
// Only `--view` reaches this file; without it the controller never creates the application
// object and needs no display.

#include "BoardProtocol.h"

#include <functional>

namespace cubesim {

inline constexpr const char* VirtualCubeTitle = "Vellmoor virtual cube";

// Runs the window's event loop until the window is closed. `serve` is called over and over on a
// thread of its own: it waits for the sockets and serves them, returning after a short wait
// at most so the window can close. `frameSink` is set to the window's way of showing a frame
// (editor order), callable from that thread, for as long as the loop runs.
int RunVirtualCube(int& argc, char** argv, const std::function<void()>& serve,
                   std::function<void(const Frame&)>& frameSink);

} // namespace cubesim
