// From the lighting network to the cube: an E1.31 packet sent on loopback to the network
// window, through the editor and the cube link, until its "set_led" has arrived at the
// controller. The controller is the substitute controller's own protocol code on a thread of
// this process, so both ends read one clock. Prints the median and 99th percentile of that
// latency beside the link's own round trip (goal: median under one round trip + 1 ms), the
// same for streams at 40 frames/s of one universe and of an RGB cube on three (median and 95th
// percentile, from the frame's first and from its last packet), and a table of floods up to
// 20,000 packets/s: packets read, the newest frame reaching the cube, and the longest time the
// event loop went without a turn. Then, straight into receivers of this process: frames shown
// of 120 from an RGB sender over three universes that sends all universes every frame beside
// one that sends only what changed (E1.31 and Art-Net, 40 and 50 frames/s), and for RGB
// floods the frames shown and how many of them were mixed from different frames.
// Usage: lightnet_bench [frames]
#include "BoardProtocol.h"
#include "CubeLink.h"
#include "CubeModel.h"
#include "PrivateSettings.h"
#include "RecordingDialogs.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmNetwork.h"
#include "VellmoorApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Frame number k: its bits in LEDs 0..15, LED 511 always on.
lightnet::Levels levelsFor(unsigned k)
{
    lightnet::Levels levels{};
    for (unsigned bit = 0; bit < 16; ++bit)
        levels[bit] = ((k >> bit) & 1u) ? 255 : 0;
    levels[511] = 255;
    return levels;
}
unsigned numberOf(const cubesim::Frame& editor)
{
    unsigned k = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        k |= unsigned{editor[bit] != 0} << bit;
    return k;
}

// The controller's end: answers every command as the board does and notes when each frame
// arrived.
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
    unsigned lastNumber() const { return m_last.load(); }
    long frames() const { return m_frames.load(); }
    bool orderBroken() const { return m_orderBroken.load(); }
    // When frame `number` arrived; time_point{} when it never did.
    Clock::time_point arrival(unsigned number)
    {
        std::lock_guard lock(m_mutex);
        return number < m_arrivals.size() ? m_arrivals[number] : Clock::time_point{};
    }
    void forget()
    {
        std::lock_guard lock(m_mutex);
        m_arrivals.assign(65536, Clock::time_point{});
        m_last = 0;
        m_frames = 0;
        m_orderBroken = false;
    }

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
                if (command->kind == cubesim::Command::Kind::SetLed) {
                    const auto now = Clock::now();
                    const unsigned k = numberOf(cubesim::editorOrder(command->frame));
                    {
                        std::lock_guard lock(m_mutex);
                        if (k < m_arrivals.size())
                            m_arrivals[k] = now;
                    }
                    if (k <= m_last.load() && k != 0)
                        m_orderBroken = true;
                    m_last = k;
                    ++m_frames;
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
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_arrivals = std::vector<Clock::time_point>(65536);
    std::atomic<unsigned> m_last{0};
    std::atomic<long> m_frames{0};
    std::atomic<bool> m_orderBroken{false};
};

// A source of the same priority is only let in once the one in control has gone: each
// stream of the bench ends as a show program's does, with stream-terminated (three times).
void endStream(QUdpSocket& socket, quint16 port, lightnet::E131Source& source)
{
    for (int i = 0; i < 3; ++i) {
        const auto packet = source.next(lightnet::Levels{}, lightnet::E131StreamTerminated);
        socket.writeDatagram(reinterpret_cast<const char*>(packet.data()),
                             static_cast<qint64>(packet.size()), QHostAddress::LocalHost, port);
    }
}

struct Sender
{
    QUdpSocket socket;
    quint16 port = 0;
    lightnet::E131Source source{lightnet::NewCid(), 1};
    void send(unsigned k)
    {
        const auto packet = source.next(levelsFor(k));
        socket.writeDatagram(reinterpret_cast<const char*>(packet.data()),
                             static_cast<qint64>(packet.size()), QHostAddress::LocalHost, port);
    }
};

// A stream in the default order from channel 1 with one channel per LED (one universe) or
// three (RGB: LED p at channels 3p+1..3p+3, three universes). Frame k as levelsFor(k), with
// each lit LED of an RGB cube in another of its channels.
struct StreamSender
{
    QUdpSocket socket;
    quint16 port = 0;
    std::size_t width;
    std::vector<lightnet::E131Source> sources;
    explicit StreamSender(std::size_t channelsPerLed) : width(channelsPerLed)
    {
        const lightnet::Cid cid = lightnet::NewCid();
        for (std::uint16_t u = 1; u <= width; ++u)
            sources.emplace_back(cid, u);
    }
    void send(unsigned k, Clock::time_point& first, Clock::time_point& last)
    {
        std::vector<std::uint8_t> channels(width * lightnet::Channels, 0);
        const lightnet::Levels one = levelsFor(k);
        for (std::size_t led = 0; led < lightnet::Channels; ++led)
            if (one[led])
                channels[width * led + led % width] = 200;
        for (std::size_t u = 0; u < width; ++u) {
            lightnet::Levels levels{};
            std::copy_n(channels.begin() + static_cast<std::ptrdiff_t>(u * lightnet::Channels),
                        lightnet::Channels, levels.begin());
            const auto packet = sources[u].next(levels);
            if (u == 0)
                first = Clock::now();
            socket.writeDatagram(reinterpret_cast<const char*>(packet.data()),
                                 static_cast<qint64>(packet.size()), QHostAddress::LocalHost, port);
        }
        last = Clock::now();
    }
};

// QTest's waits sleep 10 ms between looks; a latency needs the event loop turning all the time.
template <typename Done> bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(p) / 100)];
}

// An RGB cube over three universes, straight into a receiver of this process (no window, no
// link): frame k carries its number in each universe (LEDs 0-15, 171-186 and 342-357, each
// wholly inside its universe), so a frame made of universes from different frames shows.
constexpr std::array<std::size_t, 3> NumberLeds{0, 171, 342};

std::array<lightnet::Levels, 3> rgbUniverses(unsigned k, bool numberEverywhere)
{
    std::vector<std::uint8_t> channels(3 * lightnet::Channels, 0);
    for (std::size_t u = 0; u < 3; ++u) {
        if (u > 0 && !numberEverywhere)
            continue;
        for (unsigned bit = 0; bit < 16; ++bit)
            if ((k >> bit) & 1u)
                channels[3 * (NumberLeds[u] + bit)] = 255;
    }
    // Something lit in every universe that never changes.
    for (std::size_t led : {170u, 300u, 511u})
        channels[3 * led + 1] = 255;
    std::array<lightnet::Levels, 3> out{};
    for (std::size_t u = 0; u < 3; ++u)
        std::copy_n(channels.begin() + static_cast<std::ptrdiff_t>(u * lightnet::Channels),
                    lightnet::Channels, out[u].begin());
    return out;
}
unsigned numberAt(const lightnet::LedFrame& leds, std::size_t first)
{
    unsigned k = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        k |= unsigned{leds[first + bit] != 0} << bit;
    return k;
}

// Sends one universe's levels as E1.31 or Art-Net from a plain socket (a thread of its own).
class UniverseSender
{
public:
    UniverseSender(bool artNet, quint16 port) : m_artNet(artNet)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(port);
        const lightnet::Cid cid = lightnet::NewCid();
        for (std::uint16_t u = 1; u <= 3; ++u) {
            m_e131.emplace_back(cid, u);
            m_artNetSources.emplace_back(u);
        }
    }
    ~UniverseSender() { close(m_fd); }
    void send(std::size_t u, const lightnet::Levels& levels)
    {
        const auto packet = m_artNet ? m_artNetSources[u].next(levels) : m_e131[u].next(levels);
        sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&m_to),
               sizeof m_to);
    }

private:
    bool m_artNet;
    int m_fd = -1;
    sockaddr_in m_to{};
    std::vector<lightnet::E131Source> m_e131;
    std::vector<lightnet::ArtDmxSource> m_artNetSources;
};

std::unique_ptr<lightnet::LightReceiver> rgbReceiver(bool artNet)
{
    std::unique_ptr<lightnet::LightReceiver> r;
    if (artNet) {
        auto a = std::make_unique<lightnet::ArtNetReceiver>();
        a->setPortAddress(1);
        r = std::move(a);
    } else {
        auto e = std::make_unique<lightnet::E131Receiver>();
        e->setUniverse(1);
        e->setMulticast(false);
        r = std::move(e);
    }
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    r->setMap(rgb);
    r->start(0, QHostAddress(QHostAddress::LocalHost));
    return r;
}

// 120 frames at `rate` frames/s, universe 1 changing every frame; universes 2-3 sent with
// every frame, or (send-on-change) only with the first frame and then every 900 ms. Returns
// the frames shown with their number, newest-only (a number never shown twice or backwards).
int framesShownOf120(bool artNet, int rate, bool onChange)
{
    auto receiver = rgbReceiver(artNet);
    int shown = 0;
    unsigned last = 0;
    QObject::connect(receiver.get(), &lightnet::LightReceiver::frameReceived,
                     [&](const lightnet::LedFrame& leds) {
                         const unsigned k = numberAt(leds, NumberLeds[0]);
                         if (k > last) {
                             ++shown;
                             last = k;
                         }
                     });
    std::atomic<bool> sending{true};
    std::thread sender([&, port = receiver->localPort()] {
        UniverseSender out(artNet, port);
        const auto start = Clock::now();
        auto lastKeepAlive = start;
        for (unsigned k = 1; k <= 120; ++k) {
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(1000000 / rate) * (k - 1));
            const auto levels = rgbUniverses(k, false);
            out.send(0, levels[0]);
            const auto now = Clock::now();
            if (!onChange || k == 1 || now - lastKeepAlive >= std::chrono::milliseconds(900)) {
                out.send(1, levels[1]);
                out.send(2, levels[2]);
                lastKeepAlive = now;
            }
        }
        sending = false;
    });
    spinUntil([&] { return !sending; }, 30000);
    sender.join();
    spinUntil([&] { return last == 120; }, 300);
    return shown;
}

struct MixedCount
{
    unsigned sent = 0;
    long shown = 0;
    long mixed = 0;
};

// An RGB flood of `packetsPerSecond` (three universes a frame, each numbered) for `seconds`.
MixedCount mixedFramesInFlood(int packetsPerSecond, int seconds)
{
    auto receiver = rgbReceiver(false);
    MixedCount count;
    QObject::connect(receiver.get(), &lightnet::LightReceiver::frameReceived,
                     [&](const lightnet::LedFrame& leds) {
                         ++count.shown;
                         const unsigned a = numberAt(leds, NumberLeds[0]);
                         if (numberAt(leds, NumberLeds[1]) != a ||
                             numberAt(leds, NumberLeds[2]) != a)
                             ++count.mixed;
                     });
    std::atomic<bool> flooding{true};
    const unsigned frames = static_cast<unsigned>(packetsPerSecond * seconds / 3);
    count.sent = frames;
    std::thread flood([&, port = receiver->localPort()] {
        UniverseSender out(false, port);
        const auto start = Clock::now();
        unsigned sent = 0;
        for (int ms = 1; sent < frames; ++ms) {
            const unsigned due = std::min<unsigned>(
                frames, static_cast<unsigned>(std::int64_t{packetsPerSecond} * ms / 3000));
            for (; sent < due; ++sent) {
                const auto levels = rgbUniverses((sent % 65535) + 1, true);
                for (std::size_t u = 0; u < 3; ++u)
                    out.send(u, levels[u]);
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        flooding = false;
    });
    spinUntil([&] { return !flooding; }, (seconds + 30) * 1000);
    flood.join();
    QTest::qWait(200);
    return count;
}
} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateSettings settings;
    VellmoorApplication app(argc, argv);
    RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    Controller controller;
    if (!controller.listen()) {
        std::fprintf(stderr, "lightnet_bench: cannot listen on loopback\n");
        return 1;
    }
    AppWindows windows = createAppWindows(dialogs);
    windows.main->show();
    if (!QTest::qWaitForWindowExposed(windows.main.get()))
        std::fprintf(stderr, "lightnet_bench: the main window was not shown\n");
    InitLink(false);
    SetLinkAddress(QStringLiteral("127.0.0.1"), QString::number(controller.port()));
    OpenLink();
    if (!QTest::qWaitFor([] { return LinkConnected; }, 5000)) {
        std::fprintf(stderr, "lightnet_bench: the link did not connect\n");
        return 1;
    }
    NetworkPorts ports;
    ports.listenAddress = QHostAddress(QHostAddress::LocalHost);
    ports.e131 = 0;
    TfrmNetwork& net = *windows.network;
    net.setPorts(ports);
    // Unicast only reaches a receiver bound to loopback; no group is joined.
    net.e131Receiver().setMulticast(false);
    net.CheckBoxE131->click();
    Sender sender;
    sender.port = net.e131Receiver().localPort();

    // The link alone: SendCube with the controller's answer.
    std::vector<double> roundTrips;
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        SendCube(BuildWireFrame(CubeBuffer{}));
        roundTrips.push_back(msSince(t0, Clock::now()));
    }

    // One packet at a time, the program idle in between.
    controller.forget();
    std::vector<double> latencies;
    int lost = 0;
    for (int i = 1; i <= frames; ++i) {
        const unsigned k = static_cast<unsigned>(i);
        const auto sent = Clock::now();
        sender.send(k);
        if (!spinUntil([&] { return controller.lastNumber() == k; }, 2000)) {
            ++lost;
            continue;
        }
        latencies.push_back(msSince(sent, controller.arrival(k)));
        QTest::qWait(2);
    }
    std::printf("link round trip (SendCube): median %.3f ms, p99 %.3f ms\n",
                percentile(roundTrips, 50), percentile(roundTrips, 99));
    if (latencies.empty()) {
        std::printf("no frame arrived\n");
        return 1;
    }
    const double median = percentile(latencies, 50);
    std::printf("E1.31 packet -> set_led at the controller (%zu frames, %d lost): median %.3f ms, "
                "p99 %.3f ms\n",
                latencies.size(), lost, median, percentile(latencies, 99));
    std::printf("goal: median under round trip + 1 ms = %.3f ms: %s\n",
                percentile(roundTrips, 50) + 1.0,
                median < percentile(roundTrips, 50) + 1.0 ? "met" : "missed");

    endStream(sender.socket, sender.port, sender.source);

    // Streamed as a show runs: a frame every 25 ms, whether the last one has reached the cube
    // or not; one universe as a baseline beside the RGB cube on three.
    for (const int channelsPerLed : {1, 3}) {
        net.ComboChannelsPerLed->setCurrentIndex(net.ComboChannelsPerLed->findData(channelsPerLed));
        StreamSender stream(static_cast<std::size_t>(channelsPerLed));
        stream.port = net.e131Receiver().localPort();
        controller.forget();
        const int streamFrames = std::min(frames, 400);
        std::vector<Clock::time_point> firsts(static_cast<std::size_t>(streamFrames) + 1);
        std::vector<Clock::time_point> lasts(firsts.size());
        const auto start = Clock::now();
        for (int i = 1; i <= streamFrames; ++i) {
            const auto due = start + std::chrono::milliseconds(25 * (i - 1));
            spinUntil([&] { return Clock::now() >= due; }, 1000);
            stream.send(static_cast<unsigned>(i), firsts[static_cast<std::size_t>(i)],
                        lasts[static_cast<std::size_t>(i)]);
        }
        spinUntil([&] { return controller.lastNumber() == static_cast<unsigned>(streamFrames); },
                  2000);
        for (auto& source : stream.sources)
            endStream(stream.socket, stream.port, source);
        std::vector<double> fromFirst, fromLast;
        for (int i = 1; i <= streamFrames; ++i) {
            const auto arrived = controller.arrival(static_cast<unsigned>(i));
            if (arrived == Clock::time_point{})
                continue;
            fromFirst.push_back(msSince(firsts[static_cast<std::size_t>(i)], arrived));
            fromLast.push_back(msSince(lasts[static_cast<std::size_t>(i)], arrived));
        }
        const char* what = channelsPerLed == 1 ? "one channel per LED, E1.31 universe 1"
                                               : "RGB cube, E1.31 universes 1-3";
        if (fromFirst.empty()) {
            std::printf("%s: no frame arrived\n", what);
            continue;
        }
        std::printf("\n%s at 40 frames/s (%zu of %d frames at the cube):\n", what, fromFirst.size(),
                    streamFrames);
        std::printf("  first packet -> set_led: median %.3f ms, p95 %.3f ms\n",
                    percentile(fromFirst, 50), percentile(fromFirst, 95));
        std::printf("  last packet  -> set_led: median %.3f ms, p95 %.3f ms\n",
                    percentile(fromLast, 50), percentile(fromLast, 95));
    }
    net.ComboChannelsPerLed->setCurrentIndex(net.ComboChannelsPerLed->findData(1));
    QTest::qWait(100);

    // Floods of rising rate for FloodSeconds each from a thread of their own, as another
    // program floods us: do packets go on being read, does the newest frame reach the cube,
    // never an older one after a newer, and how long did the event loop go without a turn?
    // Packets the kernel drops while the receiver is behind are fine.
    constexpr int FloodSeconds = 3;
    QElapsedTimer loopClock;
    loopClock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = loopClock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    ticker.start(5);
    std::printf("\nflood table (%d s each, E1.31 on loopback):\n", FloodSeconds);
    // The receiver asks for a 1 MiB socket buffer; the system caps it at this.
    if (std::FILE* cap = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        long bytes = 0;
        if (std::fscanf(cap, "%ld", &bytes) == 1)
            std::printf("system cap on a socket's receive buffer (net.core.rmem_max): %ld bytes\n",
                        bytes);
        std::fclose(cap);
    }
    std::printf("%9s %8s %9s %8s %9s %7s %8s %14s\n", "packets/s", "sent", "received", "dropped",
                "to cube", "newest", "order", "longest stall");
    int failures = 0;
    for (int rate : {500, 1000, 2000, 5000, 10000, 20000}) {
        controller.forget();
        const auto takenBefore = net.e131Receiver().takenCount();
        const unsigned total = static_cast<unsigned>(rate * FloodSeconds);
        std::atomic<bool> flooding{true};
        lightnet::E131Source source(lightnet::NewCid(), 1);
        std::thread flood([&] {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(sender.port);
            const auto start = Clock::now();
            unsigned sent = 0;
            for (int ms = 1; sent < total; ++ms) {
                const unsigned due = std::min<unsigned>(
                    total, static_cast<unsigned>(std::int64_t{rate} * ms / 1000));
                for (; sent < due; ++sent) {
                    const auto packet = source.next(levelsFor(sent + 1));
                    sendto(fd, packet.data(), packet.size(), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
                }
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            }
            close(fd);
            flooding = false;
        });
        lastTick = loopClock.elapsed();
        longestGap = 0;
        spinUntil([&] { return !flooding; }, (FloodSeconds + 30) * 1000);
        flood.join();
        const qint64 stall = longestGap;
        const bool newest = spinUntil([&] { return controller.lastNumber() == total; }, 2000);
        const bool ordered = !controller.orderBroken();
        const auto received = net.e131Receiver().takenCount() - takenBefore;
        std::printf("%9d %8u %9llu %8llu %9ld %7s %8s %11lld ms\n", rate, total,
                    static_cast<unsigned long long>(received),
                    static_cast<unsigned long long>(total - received), controller.frames(),
                    newest ? "yes" : "NO", ordered ? "kept" : "BROKEN",
                    static_cast<long long>(stall));
        failures += !newest || !ordered;
        endStream(sender.socket, sender.port, source);
        QTest::qWait(200);
    }
    ticker.stop();
    std::printf("newest frame reached the cube at every rate: %s\n", failures == 0 ? "yes" : "NO");

    // Senders that resend only what changed: the RGB cube over universes 1-3 straight into a
    // receiver, universe 1 changing every frame.
    std::printf("\nsend-on-change (RGB over 3 universes, frames shown of 120):\n");
    std::printf("%-8s %8s %14s %16s\n", "protocol", "frames/s", "all universes", "send-on-change");
    for (const bool artNet : {false, true})
        for (const int rate : {40, 50})
            std::printf("%-8s %8d %14d %16d\n", artNet ? "Art-Net" : "E1.31", rate,
                        framesShownOf120(artNet, rate, false),
                        framesShownOf120(artNet, rate, true));

    // Floods of the RGB cube: fewer frames under overload, never one mixed from different frames.
    constexpr int MixedFloodSeconds = 2;
    std::printf("\nRGB flood (E1.31, 3 universes a frame, %d s each, straight into a receiver):\n",
                MixedFloodSeconds);
    std::printf("%9s %8s %8s %8s\n", "packets/s", "frames", "shown", "mixed");
    long mixedInAll = 0;
    for (int rate : {500, 1000, 2000, 5000, 10000, 20000}) {
        const MixedCount c = mixedFramesInFlood(rate, MixedFloodSeconds);
        std::printf("%9d %8u %8ld %8ld\n", rate, c.sent, c.shown, c.mixed);
        mixedInAll += c.mixed;
    }
    std::printf("frames mixed from different frames at any rate: %ld\n", mixedInAll);
    DisconnectLink(true);
    app.setDialogs(nullptr);
    return 0;
}
