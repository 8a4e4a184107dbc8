// Time of one RenderFrame of the 3D view (scene, flush and buffer swap) with Mesa's software
// renderer, at the window's design size and at full HD, against the 30 ms tick it runs in.
// Needs an X server: xvfb-run -a -s "-screen 0 1920x1200x24" ./bin/view3d_bench
#include "CubeModel.h"
#include "GLSurfaceWindow.h"
#include "RecordingDialogs.h"
#include "RotationState.h"
#include "TOpenGL.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double TickMs = 30.0;

// `drawOnly`: the scene finished with glFinish but not shown, to tell drawing from the swap.
double medianFrameMs(TOpenGL& view, int frames, bool drawOnly = false)
{
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (drawOnly) {
            RenderCubes();
            glFinish();
        } else {
            view.RenderFrame();
        }
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void fillHalf()
{
    for (int i = 0; i < CubeBytes; ++i)
        ViewCube[i] = static_cast<std::uint8_t>((i * 7919) % 2);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    RecordingDialogs dialogs;
    QWidget panel;
    panel.resize(460, 360);
    TOpenGL view(&panel, panel.width(), panel.height(), dialogs);
    if (!view.Ready()) {
        std::fprintf(stderr, "no OpenGL context; run under xvfb-run\n");
        return 1;
    }
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel) ||
        !QTest::qWaitFor([&] { return view.surface()->isExposed(); })) {
        std::fprintf(stderr, "the view was never exposed\n");
        return 1;
    }
    std::printf("renderer: %s, %d frames per figure, median\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), frames);

    const struct
    {
        int width, height;
    } sizes[] = {{460, 360}, {1920, 1080}};
    const struct
    {
        const char* name;
        std::uint8_t mode;
        bool half;
    } scenes[] = {{"all dark, auto rotation", 0, false}, {"half lit, auto rotation", 0, true}};
    for (const auto& s : sizes) {
        panel.resize(s.width, s.height);
        QTest::qWait(200);
        view.Resize(s.width, s.height);
        view.RenderFrame(); // the renderer takes the new size at a swap
        for (const auto& scene : scenes) {
            ViewCube.fill(0);
            if (scene.half)
                fillHalf();
            RotationMode = scene.mode;
            medianFrameMs(view, 10); // warm-up
            const double ms = medianFrameMs(view, frames);
            const double drawMs = medianFrameMs(view, frames, true);
            std::printf("%4d x %4d  %-24s  RenderFrame %7.3f ms  %5.1f %% of the 30 ms tick"
                        "  (drawing alone %6.3f ms)\n",
                        s.width, s.height, scene.name, ms, 100.0 * ms / TickMs, drawMs);
        }
    }
    return 0;
}
