// When each frame of a playing animation reaches the cube, with the 3D view drawing at full HD
// and two busy processes loading the machine: 1000 frames of 10 ms by default, once on the
// steady clock and once with a song (against the heard position). A controller stand-in on
// 127.0.0.1 (a plain socket on a thread of its own) answers every "set_led" and notes when it
// arrived. Prints frames arrived of sent, the share within 2 ms of their time, the 99.9th
// percentile and the largest lateness.
// Needs an X server for the view:
//   xvfb-run -a -s "-screen 0 2560x1440x24" ./bin/frame_arrival_bench [frames] [ms] [w] [h]
// (w x h: the 3D view's size, 1920 x 1080 unless given)
#include "AudioLibrary.h"
#include "BenchWindows.h"
#include "CubeLink.h"
#include "CubeModel.h"
#include "FramePlayer.h"
#include "FrameStrip.h"
#include "LinkProtocol.h"
#include "Panel.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TOpenGL.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The board's side: reads "set_led " and 512 digits, answers at once, notes the arrival.
class StandIn
{
public:
    StandIn()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StandIn()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

    struct Arrival
    {
        Clock::time_point at;
        std::string digits;
    };
    std::vector<Arrival> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_arrivals, {});
    }

private:
    void run()
    {
        // The board is a machine of its own; here it shares the loaded one, and runs first
        // where the system lets it, so its answers time the program and not the stand-in.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int peer = ::accept(m_listen, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string pending;
        char buffer[4096];
        pollfd q{peer, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&q, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const auto at = Clock::now();
            pending.append(buffer, static_cast<std::size_t>(n));
            static const std::string tag = "set_led ";
            for (;;) {
                const auto start = pending.find(tag);
                if (start == std::string::npos || pending.size() < start + tag.size() + 512)
                    break;
                {
                    const std::lock_guard lock(m_mutex);
                    m_arrivals.push_back({at, pending.substr(start + tag.size(), 512)});
                }
                pending.erase(0, start + tag.size() + 512);
                static const char reply[] = "update_ok\r\n";
                ::send(peer, reply, sizeof reply - 1, MSG_NOSIGNAL);
            }
        }
        ::close(peer);
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};

std::vector<pid_t> startBusyProcesses(int count)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

void stopBusyProcesses(const std::vector<pid_t>& pids)
{
    for (const pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::string wireDigits(const CubeBuffer& cube)
{
    const QByteArray command = SetLedCommand(BuildWireFrame(cube));
    return command.mid(8).toStdString();
}

struct Figures
{
    std::size_t arrived = 0;
    std::size_t sent = 0;
    double within2Share = 0;
    double p999 = 0;
    double largest = 0;
};

Figures figuresOf(const std::vector<double>& lateMs, std::size_t sent)
{
    Figures f;
    f.sent = sent;
    f.arrived = lateMs.size();
    if (lateMs.empty())
        return f;
    std::vector<double> sorted = lateMs;
    std::sort(sorted.begin(), sorted.end());
    f.within2Share = 100.0 *
                     double(std::count_if(sorted.begin(), sorted.end(),
                                          [](double ms) { return std::abs(ms) <= 2.0; })) /
                     double(sent);
    f.p999 = sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(0.999 * sorted.size()))];
    f.largest = sorted.back();
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s %5zu of %5zu  %6.2f %%  %8.3f ms  %8.3f ms\n", what, f.arrived, f.sent,
                f.within2Share, f.p999, f.largest);
}

// Plays the whole animation and waits for its end; false when it never ends.
bool playThrough(TfrmTimeline& t, int count, int durationMs)
{
    FramePlayer& player = t.player();
    bool done = false;
    const auto connection = QObject::connect(&player, &FramePlayer::finished, [&] { done = true; });
    t.ButtonPlay->click();
    bool timedOut = false;
    QTimer::singleShot(std::chrono::milliseconds(2LL * count * durationMs + 5000),
                       [&] { timedOut = true; });
    while (!done && !timedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    // The last answers are on their way.
    QTest::qWait(200);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    const int count = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, Sequence::MaxFrames) : 1000;
    const int durationMs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 65535) : 10;
    const QSize view(argc > 3 ? std::clamp(std::atoi(argv[3]), 100, 3840) : 1920,
                     argc > 4 ? std::clamp(std::atoi(argv[4]), 100, 2160) : 1080);
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    AppWindows windows = createAppWindows(dialogs);
    windows.main->resize(view);
    if (!showMainWindow(windows))
        return 1;
    QTest::qWait(300);
    // The window grows by what its other parts take, so the view itself gets the size.
    const QSize panel = windows.main->OpenGLPanel->size();
    windows.main->resize(windows.main->size() + (view - panel));
    QTest::qWait(300);
    const bool viewRunning = ::viewRunning(windows);
    const QSize viewSize = windows.main->OpenGLPanel->size();

    StandIn board;
    LinkHost = QStringLiteral("127.0.0.1");
    LinkPort = QString::number(board.port());
    windows.main->ButtonConnectClick();
    if (!QTest::qWaitFor([] { return bool(LinkConnected); }, 5000)) {
        std::fprintf(stderr, "frame_arrival_bench: the link did not connect\n");
        return 1;
    }

    loadRandomAnimation(windows, count, durationMs);
    windows.main->AnimationAction->trigger();
    TfrmTimeline& t = *windows.timeline;
    std::map<std::string, int> indexOf;
    for (int i = 0; i < count; ++i)
        indexOf.emplace(
            wireDigits(windows.animation->sequence().frames()[static_cast<std::size_t>(i)].cube),
            i);
    QTest::qWait(500);

    std::optional<Clock::time_point> start;
    QObject::connect(&t.player(), &FramePlayer::showFrame, [&](int) {
        if (t.player().position().step == 0)
            start = t.player().position().shownFrom;
    });

    const std::vector<pid_t> busy = startBusyProcesses(2);
    const auto lateness = [&](const auto& dueOf) {
        std::vector<double> late;
        std::vector<bool> seen(static_cast<std::size_t>(count));
        for (const StandIn::Arrival& a : board.take()) {
            const auto it = indexOf.find(a.digits);
            if (it == indexOf.end() || seen[static_cast<std::size_t>(it->second)])
                continue;
            seen[static_cast<std::size_t>(it->second)] = true;
            if (const std::optional<Clock::time_point> due = dueOf(it->second))
                late.push_back(std::chrono::duration<double, std::milli>(a.at - *due).count());
        }
        return late;
    };

    // On the steady clock: frame i is due i durations after the start.
    board.take();
    start.reset();
    const bool plain = playThrough(t, count, durationMs);
    const auto steadyDue = [&](int i) -> std::optional<Clock::time_point> {
        if (!start)
            return std::nullopt;
        return *start + std::chrono::milliseconds(i * durationMs);
    };
    const Figures steady = figuresOf(lateness(steadyDue), static_cast<std::size_t>(count));

    // With a song: frame i is due when the heard position passes its start. The position is
    // read every millisecond on a thread of its own beside steady time, and each frame's due
    // moment found between two readings.
    std::optional<Figures> withSong;
    if (AudioLib::AudioLibHandle && AudioLib::HasSoundLaneCalls()) {
        AudioLib::BASS_Free();
        AudioLib::BASS_Init(0, 44100, 0, nullptr, nullptr);
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.wav"));
        const QString sox =
            QStringLiteral("sox -R -n -r 44100 -c 1 -b 16 '%1' synth %2 sine 440 vol 0.3")
                .arg(song)
                .arg(double(count) * durationMs / 1000.0 + 2);
        if (std::system(sox.toLocal8Bit().constData()) == 0) {
            dialogs.chosenFiles.push_back(song);
            t.SoundAction->trigger();
            for (int i = 0; i < 600 && !t.soundAnalysed(); ++i)
                QTest::qWait(100);
            // Played from the last frame, the animation starts over from the first.
            QTest::qWait(500);
            std::vector<std::pair<Clock::time_point, double>> heard;
            heard.reserve(static_cast<std::size_t>(count * durationMs * 2));
            QTimer sampler;
            sampler.setTimerType(Qt::PreciseTimer);
            QObject::connect(&sampler, &QTimer::timeout, [&] {
                if (const std::optional<double> s = t.soundHeardSeconds())
                    heard.emplace_back(Clock::now(), *s * 1000);
            });
            sampler.start(1);
            board.take();
            if (playThrough(t, count, durationMs)) {
                sampler.stop();
                const TimeAxis& axis = t.FrameStrip1->axis();
                const auto heardDue = [&](int i) -> std::optional<Clock::time_point> {
                    const double ms = double(axis.startMs(i));
                    const auto after = std::find_if(heard.begin(), heard.end(),
                                                    [ms](const auto& h) { return h.second >= ms; });
                    if (after == heard.begin() || after == heard.end())
                        return std::nullopt;
                    const auto before = after - 1;
                    // The heard position runs at real speed between two readings.
                    const double part = (ms - before->second) / (after->second - before->second);
                    return before->first + std::chrono::duration_cast<Clock::duration>(
                                               (after->first - before->first) * part);
                };
                withSong = figuresOf(lateness(heardDue), static_cast<std::size_t>(count));
            }
        }
    }
    stopBusyProcesses(busy);

    std::printf("frames reaching the cube: %d frames of %d ms, 3D view %dx%d %s, 2 busy "
                "processes\n",
                count, durationMs, viewSize.width(), viewSize.height(),
                viewRunning ? "rendering" : "NOT running (no OpenGL)");
    std::printf("%-34s %14s  %8s  %11s  %11s\n", "", "arrived", "<=2 ms", "p99.9 late", "max late");
    if (plain)
        print("steady clock", steady);
    else
        std::printf("steady clock: playback did not finish\n");
    if (withSong)
        print("with a song (heard position)", *withSong);
    else
        std::printf("with a song: not measured (no audio layer, no sox, or no end)\n");
    std::printf("goal: every frame, 99.9 %% within 2 ms, none later than 5 ms\n");
    app.setDialogs(nullptr);
    return plain ? 0 : 1;
}
