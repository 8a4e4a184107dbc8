#pragma once

// What the window benchmarks share: the program's windows shown as at start-up, whether the
// 3D view really draws, and an animation of random frames to play.

#include "CubeModel.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TOpenGL.h"
#include "TfrmLEDProject.h"

#include <QTest>
#include <QTimer>

#include <cstdint>
#include <vector>

// Shows the main window; false when it never appears.
inline bool showMainWindow(const AppWindows& windows)
{
    windows.main->show();
    return QTest::qWaitForWindowExposed(windows.main.get());
}

// Without OpenGL the view stands still, and a figure taken without its load says less.
inline bool viewRunning(const AppWindows& windows)
{
    return GLView && GLView->Ready() && windows.main->Timer1->isActive();
}

// `count` random frames of `durationMs` each (the same ones every run) become the animation.
inline void loadRandomAnimation(AppWindows& windows, int count, int durationMs)
{
    std::vector<Frame> frames(static_cast<std::size_t>(count));
    SeedRandom(1);
    for (Frame& f : frames) {
        RandomizeCube();
        f = {EditCube, static_cast<std::uint16_t>(durationMs)};
    }
    windows.animation->sequence() = Sequence(std::move(frames));
    windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
}
