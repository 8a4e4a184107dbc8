// vellmoor-cubesim: a substitute for the cube's controller board. It speaks the board's side
// of the protocol over TCP and shows every frame it receives the way the editor shows it;
// with --receive it also takes frames from light-show programs over UDP.
#include "BoardProtocol.h"
#include "NetworkInput.h"
#include "Options.h"
#include "VirtualCube.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

using namespace cubesim;
using Clock = std::chrono::steady_clock;

namespace {

struct Outgoing
{
    Clock::time_point due;
    std::string bytes;
};

struct Client
{
    int fd = -1;
    std::string peer;
    CommandParser parser;
    std::deque<Outgoing> queued; // replies waiting for their time
    std::string unsent;          // due, not yet taken by the kernel
    int commands = 0;
    bool closing = false;
};

struct UdpInput
{
    int fd = -1;
    NetworkInput input;
};

class Simulator
{
public:
    explicit Simulator(const Options& options) : m_o(options) {}
    bool listen();
    bool openReceivers();
    void run();
    // One round of the loop: waits up to timeoutMs (-1: until something happens) for the
    // sockets. False when waiting failed for good.
    bool serveOnce(int timeoutMs);
    int pollTimeout() const;

    // Where a frame is shown besides the terminal (the virtual cube's window).
    std::function<void(const Frame&)> frameSink;

private:
    void acceptClients();
    void readFrom(Client& c);
    void handle(Client& c, const Command& command);
    void showFrame(const std::string& peer, const Frame& editor);
    bool openReceiver(NetworkInput::Kind kind);
    void readDatagrams(UdpInput& u);
    void answerPoll(UdpInput& u, const sockaddr_in& from);
    void schedule(Client& c, std::string reply);
    void flush(Client& c);

    Options m_o;
    int m_listener = -1;
    std::list<Client> m_clients;
    std::vector<std::unique_ptr<UdpInput>> m_inputs;
    long m_frames = 0;
    std::vector<pollfd> m_fds;
    bool m_terminal = isatty(STDOUT_FILENO) != 0;
};

bool Simulator::listen()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(m_o.port);
    if (const int rc = getaddrinfo(m_o.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        std::fprintf(stderr, "cubesim: %s: %s\n", m_o.host.c_str(), gai_strerror(rc));
        return false;
    }
    for (addrinfo* a = found; a && m_listener < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (fd >= 0 && bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 8) == 0)
            m_listener = fd;
        else if (fd >= 0)
            close(fd);
    }
    freeaddrinfo(found);
    if (m_listener < 0) {
        std::fprintf(stderr, "cubesim: cannot listen on %s:%d: %s\n", m_o.host.c_str(), m_o.port,
                     std::strerror(errno));
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length);
    const int chosen = bound.ss_family == AF_INET6
                           ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                           : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // Tests read the chosen port from this line.
    std::printf("listening on %s:%d\n", m_o.host.c_str(), chosen);
    return true;
}

void Simulator::acceptClients()
{
    for (;;) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const int fd =
            accept4(m_listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK);
        if (fd < 0)
            return;
        char name[NI_MAXHOST] = "?";
        char service[NI_MAXSERV] = "?";
        getnameinfo(reinterpret_cast<sockaddr*>(&from), length, name, sizeof name, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
        Client& c = m_clients.emplace_back();
        c.fd = fd;
        c.peer = std::string(name) + ":" + service;
        std::printf("connected: %s\n", c.peer.c_str());
    }
}

void Simulator::showFrame(const std::string& peer, const Frame& editor)
{
    ++m_frames;
    if (frameSink)
        frameSink(editor);
    if (!m_o.dumpDir.empty()) {
        char name[48];
        std::snprintf(name, sizeof name, "/frame-%06ld.ledp", m_frames);
        // Written beside and renamed, so a reader polling the folder never sees half a frame.
        const std::string part = m_o.dumpDir + "/.partial.ledp";
        std::ofstream(part, std::ios::binary)
            .write(reinterpret_cast<const char*>(editor.data()), editor.size());
        std::rename(part.c_str(), (m_o.dumpDir + name).c_str());
    }
    if (m_o.quiet)
        return;
    int lit = 0;
    for (auto led : editor)
        lit += led;
    // On a terminal the picture is redrawn in place, so it always shows the last frame.
    if (m_terminal)
        std::fputs("\033[H\033[2J", stdout);
    std::printf("frame %ld from %s, %d LEDs on\n%s\n", m_frames, peer.c_str(), lit,
                renderLayers(editor).c_str());
}

void Simulator::schedule(Client& c, std::string reply)
{
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(m_o.delayMs);
    if (m_o.splitMs < 0 || reply.size() < 2) {
        c.queued.push_back({due, std::move(reply)});
        return;
    }
    const std::size_t half = reply.size() / 2;
    c.queued.push_back({due, reply.substr(0, half)});
    c.queued.push_back({due + std::chrono::milliseconds(m_o.splitMs), reply.substr(half)});
}

void Simulator::handle(Client& c, const Command& command)
{
    ++c.commands;
    if (m_o.closeAfter > 0 && c.commands > m_o.closeAfter) {
        std::printf("closing %s after %d commands\n", c.peer.c_str(), m_o.closeAfter);
        c.closing = true;
        return;
    }
    if (command.kind == Command::Kind::SetLed)
        showFrame(c.peer, editorOrder(command.frame));
    else if (command.kind == Command::Kind::Malformed && !m_o.quiet)
        std::printf("malformed command from %s: %s\n", c.peer.c_str(), command.error.c_str());
    if (!m_o.noReply)
        schedule(c, replyFor(command));
}

void Simulator::readFrom(Client& c)
{
    char buffer[4096];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        c.closing = true;
        return;
    }
    if (n < 0)
        return;
    c.parser.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (!c.closing)
        if (auto command = c.parser.next())
            handle(c, *command);
        else
            break;
}

void Simulator::flush(Client& c)
{
    const Clock::time_point now = Clock::now();
    while (!c.queued.empty() && c.queued.front().due <= now) {
        c.unsent += c.queued.front().bytes;
        c.queued.pop_front();
    }
    while (!c.unsent.empty()) {
        const ssize_t n = send(c.fd, c.unsent.data(), c.unsent.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                c.closing = true;
            return;
        }
        c.unsent.erase(0, static_cast<std::size_t>(n));
    }
}

int Simulator::pollTimeout() const
{
    int timeout = -1;
    const Clock::time_point now = Clock::now();
    for (const Client& c : m_clients)
        if (!c.queued.empty()) {
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(c.queued.front().due - now);
            const int ms = static_cast<int>(std::max<long long>(0, wait.count()));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
    return timeout;
}

bool Simulator::openReceivers()
{
    const std::pair<bool, NetworkInput::Kind> wanted[] = {
        {m_o.receiveE131, NetworkInput::Kind::E131},
        {m_o.receiveArtNet, NetworkInput::Kind::ArtNet},
        {m_o.receiveDdp, NetworkInput::Kind::Ddp}};
    for (const auto& [on, kind] : wanted)
        if (on && !openReceiver(kind))
            return false;
    return true;
}

bool Simulator::openReceiver(NetworkInput::Kind kind)
{
    auto u = std::make_unique<UdpInput>(UdpInput{-1, NetworkInput(kind, m_o)});
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(u->input.port()));
    if (inet_pton(AF_INET, m_o.host.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "cubesim: %s receives on IPv4 only; %s is not an IPv4 address\n",
                     u->input.name(), m_o.host.c_str());
        return false;
    }
    u->fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (u->fd < 0 || bind(u->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "cubesim: cannot receive %s on %s:%d: %s\n", u->input.name(),
                     m_o.host.c_str(), u->input.port(), std::strerror(errno));
        if (u->fd >= 0)
            close(u->fd);
        return false;
    }
    // Multicast arrives only on a socket bound to every address; on one address the
    // controller takes unicast alone.
    if (kind == NetworkInput::Kind::E131 && address.sin_addr.s_addr == htonl(INADDR_ANY)) {
        const auto group =
            lightnet::E131MulticastAddress(static_cast<std::uint16_t>(m_o.e131Universe()));
        ip_mreq request{};
        std::memcpy(&request.imr_multiaddr.s_addr, group.data(), group.size());
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(u->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
            std::fprintf(stderr, "cubesim: cannot join %d.%d.%d.%d: %s (unicast still works)\n",
                         group[0], group[1], group[2], group[3], std::strerror(errno));
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(u->fd, reinterpret_cast<sockaddr*>(&bound), &length);
    // Tests read the chosen port from this line.
    std::printf("receiving %s on %s:%d\n", u->input.name(), m_o.host.c_str(),
                ntohs(bound.sin_port));
    m_inputs.push_back(std::move(u));
    return true;
}

void Simulator::readDatagrams(UdpInput& u)
{
    // Larger than every packet we take, so an oversized one is seen as such.
    std::uint8_t buffer[2048];
    // A flood is read in turns, so the TCP clients keep being served.
    for (int n = 0; n < 64; ++n) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(u.fd, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0)
            return;
        const std::size_t size = std::min(static_cast<std::size_t>(got), sizeof buffer);
        const auto nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count();
        const NetworkInput::Outcome outcome = u.input.take(buffer, size, nowMs);
        if (outcome.pollToAnswer)
            answerPoll(u, from);
        if (outcome.frame) {
            char name[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, name, sizeof name);
            showFrame(std::string(u.input.name()) + " " + name + ":" +
                          std::to_string(ntohs(from.sin_port)),
                      *outcome.frame);
        }
    }
}

void Simulator::answerPoll(UdpInput& u, const sockaddr_in& from)
{
    // Our address as the poller reaches it: the one the system would send from.
    std::array<std::uint8_t, 4> local{};
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe >= 0) {
        sockaddr_in mine{};
        socklen_t length = sizeof mine;
        if (connect(probe, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&mine), &length) == 0)
            std::memcpy(local.data(), &mine.sin_addr.s_addr, local.size());
        close(probe);
    }
    const std::vector<std::uint8_t> reply = u.input.pollReply(local);
    sendto(u.fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from),
           sizeof from);
}

void Simulator::run()
{
    while (serveOnce(pollTimeout())) {
    }
}

bool Simulator::serveOnce(int timeoutMs)
{
    std::vector<pollfd>& fds = m_fds;
    fds.assign(1, pollfd{m_listener, POLLIN, 0});
    for (const auto& u : m_inputs)
        fds.push_back({u->fd, POLLIN, 0});
    const std::size_t firstClient = fds.size();
    for (const Client& c : m_clients)
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.unsent.empty() ? 0 : POLLOUT)), 0});
    if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
        return false;
    if (fds[0].revents & POLLIN)
        acceptClients();
    for (std::size_t k = 0; k < m_inputs.size(); ++k)
        if (fds[1 + k].revents & POLLIN)
            readDatagrams(*m_inputs[k]);
    std::size_t i = firstClient;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++i) {
        Client& c = *it;
        if (i < fds.size() && fds[i].fd == c.fd && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            readFrom(c);
        // Replies already due still go out before a connection is closed.
        flush(c);
        if (c.closing) {
            std::printf("disconnected: %s\n", c.peer.c_str());
            close(c.fd);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options && error.empty()) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!options) {
        std::fprintf(stderr, "vellmoor-cubesim: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    Simulator simulator(*options);
    // The receivers announce their ports before the listener, whose line tells a test that
    // the controller is ready.
    if (!simulator.openReceivers() || !simulator.listen())
        return 1;
    if (options->view)
        return RunVirtualCube(
            argc, argv,
            [&simulator] {
                // Short enough that closing the window is not held up, and never past a
                // reply that falls due.
                constexpr int LongestWaitMs = 50;
                const int due = simulator.pollTimeout();
                simulator.serveOnce(due < 0 ? LongestWaitMs : std::min(due, LongestWaitMs));
            },
            simulator.frameSink);
    simulator.run();
    return 0;
}
