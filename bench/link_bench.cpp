// Frames per second and round-trip time of SendCube against the substitute controller on
// loopback with the default poll settings, beside the raw loopback round-trip of the same
// bytes (blocking wait, no poll loop), and the ratio of the two medians (goal: at most 3).
// Usage: link_bench [frames]
#include "CubeLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures
{
    double framesPerSecond;
    double medianMs;
    double p95Ms;
    int failures;
};

Figures summarise(std::vector<double> ms, double totalMs, int failures)
{
    std::sort(ms.begin(), ms.end());
    return {ms.size() * 1000.0 / totalMs, ms[ms.size() / 2], ms[ms.size() * 95 / 100], failures};
}

int startController(QProcess& sim)
{
    sim.start(QStringLiteral(VELLMOOR_CUBESIM_PATH), {"--port", "0", "--quiet"});
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("listening on [^\\n]*:(\\d+)\\n"));
    while (sim.waitForReadyRead(5000)) {
        out += sim.readAllStandardOutput();
        const auto m = listening.match(QString::fromLatin1(out));
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return 0;
}

WireFrame frameNumber(int i)
{
    WireFrame frame{};
    for (int p = 0; p < CubeBytes; ++p)
        frame[p] = ((p * 7 + i) % 3) == 0 ? 1 : 0;
    return frame;
}

Figures benchSendCube(int port, int frames)
{
    InitLink(false);
    SetLinkAddress(QStringLiteral("127.0.0.1"), QString::number(port));
    OpenLink();
    QElapsedTimer wait;
    wait.start();
    while (!LinkConnected && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<double> ms;
    int failures = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer one;
        one.start();
        failures += SendCube(frameNumber(i)) ? 0 : 1;
        ms.push_back(one.nsecsElapsed() / 1e6);
    }
    const double totalMs = total.nsecsElapsed() / 1e6;
    CloseLink(true);
    return summarise(ms, totalMs, failures);
}

Figures benchRaw(int port, int frames)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    socket.waitForConnected(5000);
    std::vector<double> ms;
    int failures = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer one;
        one.start();
        socket.write(SetLedCommand(frameNumber(i)));
        socket.flush();
        QByteArray reply;
        while (!reply.contains("update_ok\n") && socket.waitForReadyRead(1000))
            reply += socket.readAll();
        failures += reply.contains("update_ok") ? 0 : 1;
        ms.push_back(one.nsecsElapsed() / 1e6);
    }
    return summarise(ms, total.nsecsElapsed() / 1e6, failures);
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s %8.0f frames/s   median %7.3f ms   p95 %7.3f ms   failed %d\n", what,
                f.framesPerSecond, f.medianMs, f.p95Ms, f.failures);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    QProcess sim;
    const int port = startController(sim);
    if (port <= 0) {
        std::fprintf(stderr, "link_bench: the substitute controller did not start\n");
        return 1;
    }
    std::printf("%d frames of 520 bytes each, ReplyPollLimit %d, each poll waiting up to %d ms\n",
                frames, ReplyPollLimit, ReplyPollWait(ReplyPollDelay));
    const Figures link = benchSendCube(port, frames);
    const Figures raw = benchRaw(port, frames);
    print("SendCube (poll loop)", link);
    print("raw loopback (blocking wait)", raw);
    std::printf("SendCube median / raw median: %.2f (goal: at most 3)\n",
                link.medianMs / raw.medianMs);
    sim.kill();
    sim.waitForFinished();
    return 0;
}
