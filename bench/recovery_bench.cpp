// The recovery copy of a 100,000-frame animation (51 MB): how long the UI thread is held for
// it. Before, the copy was written on the UI thread (the durable write through the safe file
// code, timed here as "written on the UI thread"); now the UI thread hands a snapshot to the
// recovery writer, whose own thread writes it ("handed to the writer"). A frame is edited
// between two copies, as the autosave sees an animation being worked on; every second handover
// comes while the write before still runs. Prints each figure's median and largest
// (goal: the largest handover at most 5 ms).
// Usage: recovery_bench [frames] [rounds]
#include "CubeModel.h"
#include "RecoveryStore.h"
#include "RecoveryWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

Sequence randomAnimation(int count)
{
    std::vector<Frame> frames(static_cast<std::size_t>(count));
    SeedRandom(7);
    for (Frame& f : frames) {
        RandomizeCube();
        f = {EditCube, 40};
    }
    return Sequence(std::move(frames));
}

void editOneFrame(Sequence& s, int round)
{
    RandomizeCube();
    s.setCube(round % s.count(), EditCube);
}

struct Figures
{
    double median;
    double largest;
};

Figures summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// The calling thread's own processor time: on a busy machine the wall clock also counts the
// time other processes had the core.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double msSince(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : Sequence::MaxFrames;
    const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 1000) : 20;
    QTemporaryDir dir;
    RecoveryStore store(dir.filePath(QStringLiteral("recovery")), 4711);
    Sequence animation = randomAnimation(count);

    std::vector<double> synchronous;
    for (int i = 0; i < rounds; ++i) {
        editOneFrame(animation, i);
        QElapsedTimer t;
        t.start();
        store.save(animation, {QStringLiteral("/shows/show.ledseq"), {}, i % count});
        synchronous.push_back(msSince(t));
    }

    std::vector<double> handover;
    std::vector<double> handoverCpu;
    std::vector<double> whole;
    {
        RecoveryWriter writer(store);
        for (int i = 0; i < rounds; ++i) {
            editOneFrame(animation, i);
            QElapsedTimer t;
            t.start();
            const double cpu = threadCpuMs();
            writer.write(animation, {QStringLiteral("/shows/show.ledseq"), {}, i % count});
            handoverCpu.push_back(threadCpuMs() - cpu);
            handover.push_back(msSince(t));
            // Every second handover finds the write before still running.
            if (i % 2 == 1) {
                writer.waitForIdle();
                whole.push_back(msSince(t));
            }
        }
    }

    const Figures before = summary(synchronous);
    const Figures after = summary(handover);
    const Figures background = summary(whole);
    const Figures cpu = summary(handoverCpu);
    std::printf("recovery copy of %d frames (%.1f MB), %d copies each way\n", count,
                static_cast<double>(count) * (2 + CubeBytes) / 1e6, rounds);
    std::printf("  written on the UI thread (before):  median %7.2f ms   largest %7.2f ms\n",
                before.median, before.largest);
    std::printf("  handed to the writer (UI thread):   median %7.2f ms   largest %7.2f ms   "
                "(goal: at most 5 ms)\n",
                after.median, after.largest);
    std::printf("  the handover's processor time:      median %7.2f ms   largest %7.2f ms\n",
                cpu.median, cpu.largest);
    std::printf("  the writer's own thread, to disk:   median %7.2f ms   largest %7.2f ms\n",
                background.median, background.largest);
    return 0;
}
