#include "LinkFrameOutput.h"

#include "CubeLink.h"
#include "LinkProtocol.h"

#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace {

LinkFrameOutput* currentLoan = nullptr;

} // namespace

LinkFrameOutput::~LinkFrameOutput()
{
    giveBack();
}

bool LinkFrameOutput::take(std::function<void()> recall)
{
    if (taken() || currentLoan || !LinkConnected || LinkBusy || !CubeLink || !CubeLink->Connected())
        return false;
    try {
        CubeLink->DiscardUnread();
    } catch (...) {
        // The link broke while idle; it says so itself the next time it is used.
        return false;
    }
    const qintptr fd = CubeLink->Socket->socketDescriptor();
    if (fd < 0)
        return false;
    // Qt reads the socket when the event loop sees bytes; with the socket in no thread it
    // does not, so the board's answers are left for the sending thread.
    m_socket = CubeLink->Socket;
    m_socket->moveToThread(nullptr);
    m_fd = static_cast<int>(fd);
    m_pollLimit = ReplyPollLimit;
    m_pollWait = ReplyPollWait(ReplyPollDelay);
    m_broken = false;
    m_recall = std::move(recall);
    LinkBusy = true;
    currentLoan = this;
    return true;
}

bool LinkFrameOutput::send(const CubeBuffer& cube)
{
    if (!taken() || m_broken)
        return false;
    m_last = cube;
    const QByteArray command = SetLedCommand(BuildWireFrame(cube));
    qsizetype written = 0;
    while (written < command.size()) {
        const ssize_t n = ::send(m_fd, command.constData() + written,
                                 static_cast<std::size_t>(command.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket does not block; wait until the kernel takes more.
            pollfd out{m_fd, POLLOUT, 0};
            ::poll(&out, 1, m_pollWait);
            continue;
        }
        m_broken = true;
        return false;
    }
    const auto receive = [this] {
        QByteArray bytes;
        pollfd in{m_fd, POLLIN, 0};
        if (::poll(&in, 1, m_pollWait) <= 0)
            return bytes;
        char buffer[1024];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                bytes.append(buffer, n);
                if (bytes.size() >= ReplyBuffer::Limit)
                    break;
                continue;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                m_broken = true; // the board hung up, or the connection failed
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        return bytes;
    };
    const auto ack = GatherReply(m_pollLimit, receive, [this](const QString& text) {
        if (SetLedReplyAccepted(text))
            return std::optional<bool>(true);
        // Polling a hung-up board would only wait out every poll.
        return m_broken ? std::optional<bool>(false) : std::nullopt;
    });
    return ack.value_or(false);
}

void LinkFrameOutput::giveBack()
{
    if (!taken())
        return;
    m_fd = -1;
    currentLoan = nullptr;
    m_recall = nullptr;
    LinkBusy = false;
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    socket->moveToThread(QThread::currentThread());
    if (m_broken) {
        socket->abort();
        LinkConnected = false;
    }
}

void LinkFrameOutput::recallLoan()
{
    if (!currentLoan)
        return;
    LinkFrameOutput* loan = currentLoan;
    if (loan->m_recall)
        loan->m_recall();
    // Given back whatever the recall did.
    loan->giveBack();
}
