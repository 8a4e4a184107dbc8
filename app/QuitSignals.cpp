#include "QuitSignals.h"

#include "HandlerGuard.h"
#include "Startup.h"
#include "TfrmTimeline.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array Handled{SIGTERM, SIGINT, SIGHUP};

// Set before the handlers go in and never closed: a signal may arrive while an object goes.
int s_pair[2] = {-1, -1};
std::array<struct sigaction, Handled.size()> s_previous{};

extern "C" void onQuitSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: with the pair full a signal is already waiting to be read, and that is
    // enough for the program to end.
    [[maybe_unused]] const ssize_t written = ::write(s_pair[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (s_pair[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pair) != 0)
            return;
    }
    m_notifier = new QSocketNotifier(s_pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readPending(); });
    for (std::size_t i = 0; i < Handled.size(); ++i) {
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(Handled[i], &action, &s_previous[i]);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &s_previous[i], nullptr);
}

void QuitSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(s_pair[0], &byte, 1) == 1)
        emit received(byte);
}

void endOnSignals(AppWindows& windows)
{
    TfrmTimeline* timeline = windows.timeline.get();
    auto* quitSignals = new QuitSignals(timeline);
    QObject::connect(quitSignals, &QuitSignals::received, timeline, [timeline](int) {
        runGuarded([&] { timeline->programSignalled(); });
        // Every event loop, a question's too: nobody is there to answer it.
        QCoreApplication::exit(0);
    });
}
