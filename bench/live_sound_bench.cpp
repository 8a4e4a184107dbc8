// Live sound end to end, through a PulseAudio server of the benchmark's own (a null sink and
// its monitor, as the window tests use), the editor's 3D view drawing and the network send on
// (E1.31 unicast to 127.0.0.1):
//  1. Sound to light: a bass click played into the sink (paplay) to the first changed frame
//     the window puts out and the substitute controller receives, median and 99th percentile
//     over N clicks, beside the capture block (a sample waits up to that long for its block). The click's time is when it
//     reaches the sink's monitor, read by a parec of the bench's own with a 1 ms fragment:
//     starting paplay alone takes tens of milliseconds, which no listener can see.
//  2. CPU of the whole program while listening (analysis, effect, 3D view, network send).
//  3. A long run of a 120 BPM click track (default 5 minutes): memory at intervals and the
//     beat light's drift against the track.
// Needs an X server for the view:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bin/live_sound_bench [CLICKS] [MINUTES]
// With --screenshot OUT.png it instead plays some music, grabs the screen with the Live sound
// window beside the main window (scripts/screenshot-live-sound.sh) and ends.
#include "BenchWindows.h"
#include "BoardProtocol.h"
#include "CubeLink.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmLiveSound.h"
#include "TfrmNetwork.h"
#include "VellmoorApplication.h"
#include "fixtures.h"
#include "pulse_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using vellmoor::audio::testing::PulseServer;
constexpr int Rate = 44100;

// A kick: a 60 Hz burst that dies away in 50 ms, the bass the beat detection listens for.
void addKick(std::vector<std::int16_t>& out, std::size_t at)
{
    const std::size_t n = Rate / 20;
    for (std::size_t i = 0; i < n && at + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double v = 0.9 * std::exp(-t * 40) * std::sin(2 * std::numbers::pi * 60 * t);
        out[at + i] = static_cast<std::int16_t>(std::lround(v * 32767));
    }
}

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    return true;
}

pid_t spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The time of the first event after arm(), kept for whoever asks from another thread.
class FirstEvent
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    void arm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_at = {};
    }
    // Keeps `at` when armed; the first one only.
    void note(TimePoint at)
    {
        std::lock_guard lock(m_mutex);
        if (m_armed)
            m_at = at;
        m_armed = false;
    }
    // TimePoint{} for none yet.
    TimePoint at()
    {
        std::lock_guard lock(m_mutex);
        return m_at;
    }

private:
    std::mutex m_mutex;
    bool m_armed = false;
    TimePoint m_at{};
};

// The substitute controller's end of the link on loopback: answers every command as the
// board does and notes when the shown frame last changed.
class Controller
{
public:
    bool listen()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 1) != 0)
            return false;
        socklen_t length = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    ~Controller()
    {
        shutdown(m_listener, SHUT_RDWR);
        if (m_client >= 0)
            shutdown(m_client, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
        if (m_client >= 0)
            close(m_client);
    }
    int port() const { return m_port; }
    // When the shown frame first changed after its arm().
    FirstEvent& change() { return m_change; }

private:
    void serve()
    {
        m_client = accept(m_listener, nullptr, nullptr);
        if (m_client < 0)
            return;
        cubesim::CommandParser parser;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            parser.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            while (auto command = parser.next()) {
                if (command->kind == cubesim::Command::Kind::SetLed &&
                    command->frame != m_frame) {
                    m_frame = command->frame;
                    m_change.note(std::chrono::steady_clock::now());
                }
                const std::string reply = cubesim::replyFor(*command);
                send(m_client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }

    int m_listener = -1;
    int m_client = -1;
    int m_port = 0;
    std::thread m_thread;
    cubesim::Frame m_frame{};
    FirstEvent m_change;
};

// A second listener on the sink's monitor, of the bench's own: parec with a 1 ms fragment,
// read on a thread, noting when a click's first loud sample came through. The sample's time
// is the read's time less the samples that followed it in the same read, so what the
// program itself takes to capture is in the figure and paplay's start is not.
class MonitorTap
{
public:
    explicit MonitorTap(const std::string& source)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        const std::string device = "--device=" + source;
        const char* argv[] = {"parec",          "--raw",           "--format=s16le",
                              "--rate=44100",   "--channels=1",    "--latency-msec=1",
                              device.c_str(),   nullptr};
        const bool started = posix_spawnp(&m_pid, argv[0], &actions, nullptr,
                                          const_cast<char* const*>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (!started) {
            close(ends[0]);
            m_pid = -1;
            return;
        }
        m_fd = ends[0];
        m_thread = std::thread([this] { read(); });
    }
    ~MonitorTap()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM); // the thread's read then ends
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }
    bool running() const { return m_fd >= 0; }
    // When the first loud sample after its arm() came through.
    FirstEvent& heard() { return m_heard; }

private:
    void read()
    {
        std::vector<char> bytes;
        char chunk[256];
        for (;;) {
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return;
            const auto now = std::chrono::steady_clock::now();
            bytes.insert(bytes.end(), chunk, chunk + n);
            const std::size_t samples = bytes.size() / 2;
            for (std::size_t i = 0; i < samples; ++i) {
                std::int16_t v;
                std::memcpy(&v, bytes.data() + 2 * i, 2);
                if (std::abs(v) < 3000)
                    continue;
                m_heard.note(now - std::chrono::microseconds(
                                       static_cast<long>((samples - i) * 1'000'000 / Rate)));
                break;
            }
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(2 * samples));
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_thread;
    FirstEvent m_heard;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[i];
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double cpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Some seconds of music-like sound: a chord over a bass line with kicks on the beat.
std::vector<std::int16_t> music(double seconds)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * Rate), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double bass =
            0.25 * std::sin(2 * std::numbers::pi * (t < seconds / 2 ? 110 : 98) * t);
        double chord = 0;
        for (double f : {440.0, 554.4, 659.3, 1760.0, 3520.0})
            chord += 0.06 * std::sin(2 * std::numbers::pi * f * t) * (0.6 + 0.4 * std::sin(t * 3));
        out[i] = static_cast<std::int16_t>(std::lround((bass + chord) * 32767 * 0.8));
    }
    for (std::size_t at = 0; at < out.size(); at += Rate / 2)
        addKick(out, at);
    return out;
}

int screenshot(TfrmLiveSound& live, AppWindows& windows, PulseServer& server, const char* out)
{
    const std::string file = vellmoor::audio::testing::scratchDir() + "/music.wav";
    if (!writeWav(file, music(20)))
        return 1;
    live.ComboEffect->setCurrentIndex(live.ComboEffect->findData(QStringLiteral("columns")));
    live.ComboGain->setCurrentIndex(0);
    server.play("desk", file);
    windows.main->move(0, 0);
    live.move(windows.main->frameGeometry().right() + 8, 0);
    QTest::qWait(3000);
    const QRect area = windows.main->frameGeometry().united(live.frameGeometry());
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    if (!shot.save(QString::fromLocal8Bit(out))) {
        std::fprintf(stderr, "live_sound_bench: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s\n", out);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    const bool shooting = argc > 1 && std::string(argv[1]) == "--screenshot";
    const int clicks = argc > 1 && !shooting ? std::clamp(std::atoi(argv[1]), 5, 1000) : 100;
    const double minutes = argc > 2 ? std::clamp(std::atof(argv[2]), 0.2, 600.0) : 5.0;
    const PrivateSettings settings;
    PulseServer server;
    server.loadNullSink("desk", "Desk");
    server.setDefaultSink("desk");
    VellmoorApplication app(argc, argv);
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);
    AppWindows windows = createAppWindows(dialogs);
    if (!showMainWindow(windows))
        return 1;
    const bool drawing = viewRunning(windows);

    Controller controller;
    bool linked = false;
    if (controller.listen()) {
        InitLink(false);
        SetLinkAddress(QStringLiteral("127.0.0.1"), QString::number(controller.port()));
        OpenLink();
        linked = QTest::qWaitFor([] { return LinkConnected; }, 5000);
    }
    TfrmNetwork& net = *windows.network;
    net.EditSendTarget->setText(QStringLiteral("127.0.0.1"));
    net.CheckBoxSend->setChecked(true);

    TfrmLiveSound& live = *windows.liveSound;
    live.LiveSoundAction->trigger();
    live.ComboInput->setCurrentIndex(live.ComboInput->findText(QStringLiteral("Monitor of Desk")));
    live.ComboEffect->setCurrentIndex(live.ComboEffect->findData(QStringLiteral("pulse")));
    if (auto* decay = live.findChild<QSpinBox*>(QStringLiteral("pulse.decay-ms")))
        decay->setValue(20);
    live.ComboGain->setCurrentIndex(live.ComboGain->findText(QStringLiteral("0 dB")));
    live.CheckBoxListen->setChecked(true);
    if (!live.listening()) {
        std::fprintf(stderr, "live_sound_bench: cannot listen: %s\n",
                     qPrintable(live.LabelMessage->text()));
        return 1;
    }
    QTest::qWait(500);
    if (argc > 2 && std::string(argv[1]) == "--screenshot")
        return screenshot(live, windows, server, argv[2]);
    const std::string dir = vellmoor::audio::testing::scratchDir();
    std::printf("Live sound end to end: PulseAudio null sink -> monitor -> window -> editor "
                "(3D view %s, network send on)\n\n",
                drawing ? "drawing" : "NOT drawing");

    // --- 1. Sound to light --------------------------------------------------------------
    std::vector<std::int16_t> click(Rate / 5, 0);
    addKick(click, 0);
    const std::string clickFile = dir + "/click.wav";
    if (!writeWav(clickFile, click))
        return 1;
    MonitorTap tap("desk.monitor");
    if (!tap.running()) {
        std::fprintf(stderr, "live_sound_bench: cannot start parec on the monitor\n");
        return 1;
    }
    QTest::qWait(300);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    std::vector<double> toWindow;     // monitor to the window's changed frame
    std::vector<double> toController; // monitor to the changed frame at the controller
    std::vector<double> paplayToMonitor;
    int missed = 0;
    for (int k = 0; k < clicks; ++k) {
        // Quiet and still before each click.
        CubeBuffer before = ViewCube;
        for (int still = 0; still < 40;) {
            QTest::qWait(5);
            still = ViewCube == before ? still + 1 : 0;
            before = ViewCube;
        }
        controller.change().arm();
        tap.heard().arm();
        const auto spawned = Clock::now();
        const pid_t pid = spawn({"paplay", "--latency-msec=5", "--device=desk", clickFile});
        Clock::time_point changedAt{};
        while (ms(spawned, Clock::now()) < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (ViewCube != before) {
                changedAt = Clock::now();
                break;
            }
            usleep(200);
        }
        // The link sends on the editor's next tick; wait for it a little.
        QTest::qWait(100);
        const auto heard = tap.heard().at();
        if (heard == Clock::time_point{} || changedAt == Clock::time_point{}) {
            ++missed;
        } else {
            paplayToMonitor.push_back(ms(spawned, heard));
            toWindow.push_back(ms(heard, changedAt));
            const auto at = controller.change().at();
            if (linked && at != Clock::time_point{})
                toController.push_back(ms(heard, at));
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    const double blockMs = 512 * 1000.0 / Rate;
    std::printf("Sound to light over %d clicks (%d missed), timed from the click reaching the "
                "sink's monitor:\n",
                clicks, missed);
    std::printf("  %-50s %8.1f ms\n", "capture block (512 frames at 44.1 kHz)", blockMs);
    std::printf("  %-50s\n", "  (a sample waits up to that long for its block to fill)");
    std::printf("  %-50s %8.1f ms  p99 %8.1f ms\n", "monitor to changed frame in the window",
                percentile(toWindow, 0.5), percentile(toWindow, 0.99));
    if (linked)
        std::printf("  %-50s %8.1f ms  p99 %8.1f ms  (%zu clicks)\n",
                    "monitor to changed frame at the controller", percentile(toController, 0.5),
                    percentile(toController, 0.99), toController.size());
    else
        std::printf("  (the link to the substitute controller did not connect)\n");
    std::printf("  %-50s %8.1f ms  (not in the figures above)\n",
                "paplay start to the monitor, median", percentile(paplayToMonitor, 0.5));

    // --- 2 and 3: a click track through a pipe, paced by the sink's clock ----------------
    FILE* track = popen("pacat --raw --device=desk --format=s16le --rate=44100 --channels=1 "
                        "--latency-msec=50",
                        "w");
    if (!track)
        return 1;
    std::atomic<bool> stop{false};
    const std::size_t beatFrames = Rate / 2; // 120 BPM
    std::thread feeder([&] {
        std::vector<std::int16_t> beat(beatFrames, 0);
        addKick(beat, 0);
        while (!stop &&
               fwrite(beat.data(), sizeof(std::int16_t), beat.size(), track) == beat.size()) {
        }
    });
    live.ComboEffect->setCurrentIndex(live.ComboEffect->findData(QStringLiteral("columns")));
    live.ComboGain->setCurrentIndex(0); // Auto
    QTest::qWait(3000);                 // the tempo found

    const double cpuStart = cpuSeconds();
    QElapsedTimer cpuClock;
    cpuClock.start();
    QTest::qWait(20000);
    const double cpuShare =
        100.0 * (cpuSeconds() - cpuStart) / (static_cast<double>(cpuClock.elapsed()) / 1000.0);
    std::printf("\nCPU while listening (whole program: capture, analysis, Columns, 3D view, "
                "network send): %.1f %% of a core\n",
                cpuShare);

    std::printf("\nLong run: %.1f minutes of a 120 BPM click track\n", minutes);
    std::printf("  %8s %12s %10s %14s\n", "minute", "RSS (KB)", "beats", "tempo");
    std::vector<double> lit; // ms on the wall clock when the beat light came on
    QElapsedTimer run;
    run.start();
    bool wasLit = false;
    double nextReport = 0;
    const double runMs = minutes * 60000.0;
    while (run.elapsed() < runMs) {
        QTest::qWait(2);
        const bool isLit = !live.BeatLight->styleSheet().isEmpty();
        if (isLit && !wasLit)
            lit.push_back(static_cast<double>(run.nsecsElapsed()) / 1e6);
        wasLit = isLit;
        if (run.elapsed() >= nextReport) {
            std::printf("  %8.1f %12ld %10zu %14s\n", run.elapsed() / 60000.0, residentKb(),
                        lit.size(), qPrintable(live.LabelTempo->text()));
            std::fflush(stdout);
            nextReport += std::min(60000.0, runMs / 5);
        }
    }
    stop = true;
    live.CheckBoxListen->setChecked(false);
    pclose(track);
    feeder.join();

    // Each light's offset from the track's grid (beat k at first + k × 500 ms): the slope of
    // a straight line through them is the drift.
    const double period = 500;
    if (lit.size() >= 10) {
        std::vector<double> k, r;
        for (double t : lit) {
            const double beat = std::round((t - lit.front()) / period);
            k.push_back(beat);
            r.push_back(t - lit.front() - beat * period);
        }
        const double n = static_cast<double>(k.size());
        double sk = 0, sr = 0, skk = 0, skr = 0;
        for (std::size_t i = 0; i < k.size(); ++i) {
            sk += k[i];
            sr += r[i];
            skk += k[i] * k[i];
            skr += k[i] * r[i];
        }
        const double slope = (n * skr - sk * sr) / (n * skk - sk * sk); // ms per beat
        std::vector<double> absR;
        for (double x : r)
            absR.push_back(std::abs(x));
        std::printf("  beat lights: %zu of %.0f beats; drift %.3f ms per minute (%.2f ms over "
                    "the run); offset from the grid median %.1f ms, p99 %.1f ms\n",
                    lit.size(), runMs / period, slope * 120, slope * k.back(),
                    percentile(absR, 0.5), percentile(absR, 0.99));
    } else {
        std::printf("  too few beat lights (%zu) to measure drift\n", lit.size());
    }
    std::printf("\nGoals: sound to light within one capture block plus one frame (about 35 ms); "
                "under 5 %% of a core for analysis and effect; memory flat, no drift.\n");
    return 0;
}
