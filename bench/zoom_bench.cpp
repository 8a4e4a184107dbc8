// The frame strip's overview of a long animation: zoom to fit and full paints of 100,000
// frames (by default) in a 900-pixel view, plus the lit-LED summary the overview draws from.
// Prints milliseconds per operation, each the median of several runs.
//   ./bin/zoom_bench [frames]
#include "FrameSelection.h"
#include "FrameStrip.h"
#include "Sequence.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// Times each call on its own and returns the middle of the sorted times, so one slow run does not
// shift the figure. Runs must be at least 1; with 9 the result is element 4, which has four times
// on either side.
double medianMs(int runs, const std::function<void()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument, 0, leaves a platform already set in the environment alone. The line has
    // to come before QApplication, which chooses its platform plugin while it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which the clamp raises to one frame.
    const int count =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : Sequence::MaxFrames;
    // A fixed seed gives the same pictures and durations on every run, so figures from two builds
    // can be compared.
    std::mt19937 random(7);
    std::vector<Frame> frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        CubeBuffer cube{};
        // Up to 199 draws; a repeated draw hits an LED that is already lit, so a picture may have
        // fewer lit LEDs than this.
        const int lit = static_cast<int>(random() % 200);
        for (int j = 0; j < lit; ++j)
            cube[random() % CubeBytes] = 1;
        frames.push_back({cube, static_cast<std::uint16_t>(25 + random() % 100)});
    }
    Sequence sequence(std::move(frames));
    FrameSelection selection;
    selection.reset(count, 0);
    FrameStrip strip(sequence, selection);
    strip.resize(900, strip.sizeHint().height());
    strip.show();
    // Lets the pending show and layout events run now, so that they do not fall into the first
    // measurement.
    QApplication::processEvents();
    strip.refresh();

    const int runs = 9;
    // Each run goes back to zoom 1 first; otherwise the later runs would fit a strip that is
    // already fitted.
    const double fit = medianMs(runs, [&] {
        strip.setZoom(1);
        strip.zoomToFit();
    });
    // Moving to another frame: the summary keeps every count.
    int next = 0;
    const double movePaint = medianMs(runs, [&] {
        // Jumps far along the strip instead of to the neighbour: with 100,000 frames the nine runs
        // select 7919, 15838 and so on up to 71271.
        next = (next + 7919) % count;
        sequence.select(next);
        selection.reset(count, next);
        strip.refresh();
        (void)strip.viewport()->grab();
    });
    // One picture edited: one frame counted again.
    const double editPaint = medianMs(runs, [&] {
        // The frame is the one the last move selected, the same in all runs. Adding 1 changes the
        // byte each time, even when it wraps from 255 to 0, so no run stores an unchanged picture.
        SharedCube cube = sequence.frame(next).cube;
        cube[0] = static_cast<std::uint8_t>(cube[0] + 1);
        sequence.setCube(next, cube);
        strip.refresh();
        (void)strip.viewport()->grab();
    });
    // Every picture new (an animation opened): every frame counted.
    std::vector<double> allNew;
    // Timed by hand instead of with medianMs, because rebuilding the frames must stay outside the
    // measured span, which covers just the refresh and the paint.
    for (int r = 0; r < runs; ++r) {
        std::vector<Frame> copies;
        copies.reserve(static_cast<std::size_t>(count));
        for (const Frame& frame : sequence.frames())
            copies.push_back({frame.cube.bytes(), frame.durationMs});
        sequence = Sequence(std::move(copies));
        const auto start = std::chrono::steady_clock::now();
        strip.refresh();
        (void)strip.viewport()->grab();
        allNew.push_back(std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    }
    std::sort(allNew.begin(), allNew.end());
    const double firstPaint = allNew[allNew.size() / 2];
    // Nothing changes between these paints and no refresh is called, so they show the cost of
    // drawing alone.
    const double paint = medianMs(runs, [&] { (void)strip.viewport()->grab(); });
    const double zoomIn = medianMs(runs, [&] {
        strip.zoomToFit();
        strip.zoomIn();
        (void)strip.viewport()->grab();
    });
    strip.setZoom(1);
    const double thumbPaint = medianMs(runs, [&] { (void)strip.viewport()->grab(); });
    // Stays on for the last measurement, so the thumbnail paint has to be timed before it.
    strip.setTimeScale(100);
    const double timeFit = medianMs(runs, [&] {
        strip.setZoom(1);
        strip.zoomToFit();
        (void)strip.viewport()->grab();
    });
    // Printed in a different order from the measuring, where each step builds on the zoom,
    // selection and pictures that the one before left behind.
    std::printf("frames %d, view %d px\n", count, strip.viewport()->width());
    std::printf("zoom to fit (layout)                 %8.2f ms\n", fit);
    std::printf("paint after every picture is new     %8.2f ms\n", firstPaint);
    std::printf("paint after one picture changed      %8.2f ms\n", editPaint);
    std::printf("paint after moving to another frame  %8.2f ms\n", movePaint);
    std::printf("full paint, summary kept             %8.2f ms\n", paint);
    std::printf("one step in from the fit, painted    %8.2f ms\n", zoomIn);
    std::printf("thumbnail paint at zoom 1            %8.2f ms\n", thumbPaint);
    std::printf("time scale: fit and paint            %8.2f ms\n", timeFit);
    return 0;
}
