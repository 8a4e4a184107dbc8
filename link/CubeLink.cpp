#include "CubeLink.h"

#include "AppError.h"
#include "HandlerGuard.h"
#include "LinkFrameOutput.h"
#include "UserDialogs.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

QString LinkHost = QStringLiteral("127.0.0.1");
QString LinkPort = QStringLiteral("12345");
std::uint8_t ReplyTrimCount = 1;
std::int32_t ReplyPollLimit = 10;
std::int32_t ReplyPollDelay = 1;
std::int32_t LinkWatchInterval = 1;
std::int32_t LinkConnectTimeout = 20000;
const QString LinkVersion = QStringLiteral("v0.4 Beta2");

bool LinkActive = false;
bool LinkConnected = false;
bool LinkBusy = false;
QString ConnectedHost;
QString ConnectedPort;
TTalvoSock* CubeLink = nullptr;

namespace {

UserDialogs* linkDialogs = nullptr;

void showLinkMessage(const QString& text)
{
    if (linkDialogs)
        linkDialogs->showPlainMessage(nullptr, text);
}

} // namespace

void SetLinkDialogs(UserDialogs* dialogs)
{
    linkDialogs = dialogs;
}

TTalvoSock::TTalvoSock() : Socket(new QTcpSocket), WatchTimer(new QTimer), ConnectTimer(new QTimer)
{
    // Bounds what a peer can pile up between two commands as well.
    Socket->setReadBufferSize(ReplyBuffer::Limit);
    connectHandler(Socket, &QTcpSocket::connected, this, &TTalvoSock::SocketConnect);
    connectHandler(Socket, &QTcpSocket::disconnected, this, &TTalvoSock::SocketDisconnect);
    connectHandler(Socket, &QTcpSocket::errorOccurred, this, &TTalvoSock::SocketError);
    connectHandler(WatchTimer, &QTimer::timeout, this, &TTalvoSock::WatchTimerTick);
    connectHandler(ConnectTimer, &QTimer::timeout, this, &TTalvoSock::ConnectTimerTick);
    WatchTimer->setTimerType(Qt::PreciseTimer);
    WatchTimer->setInterval(LinkWatchInterval);
    WatchTimer->start();
    ConnectTimer->setSingleShot(true);
}

TTalvoSock::~TTalvoSock()
{
    // A socket lent to the frame clock comes back before it goes.
    LinkFrameOutput::recallLoan();
    delete ConnectTimer;
    delete WatchTimer;
    // Our handlers must not run for a socket that is half gone.
    Socket->disconnect(this);
    Socket->abort();
    delete Socket;
}

// Marks one of our own socket calls for SocketError, which the socket may raise inside it.
class TTalvoSock::CallScope
{
public:
    CallScope(TTalvoSock& link, Call call) : m_link(link), m_outer(link.m_call)
    {
        link.m_call = call;
    }
    ~CallScope() { m_link.m_call = m_outer; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    TTalvoSock& m_link;
    Call m_outer;
};

void TTalvoSock::SocketConnect()
{
    ConnectTimer->stop();
    LinkConnected = true;
}

void TTalvoSock::SocketDisconnect()
{
    LinkConnected = false;
}

void TTalvoSock::WatchTimerTick()
{
    LinkConnected = Connected();
}

void TTalvoSock::ConnectTimerTick()
{
    const auto state = Socket->state();
    if (state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState)
        return;
    // A board that is switched off or behind a firewall never answers; Linux would go on
    // retrying for minutes.
    Socket->abort();
    throw AppError(QStringLiteral("Connection timed out"));
}

void TTalvoSock::SocketError(QAbstractSocket::SocketError error)
{
    switch (m_call) {
    case Call::None:
        // From the event loop: a connect attempt or an idle connection failed. A board that
        // hangs up between commands only ends the connection.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        ConnectTimer->stop();
        throw AppError(Socket->errorString());
    case Call::Discard:
        // The unread text is dropped without waiting, which Qt calls a timeout; a hang-up
        // found here happened while the link was idle.
        if (error == QAbstractSocket::SocketTimeoutError ||
            error == QAbstractSocket::RemoteHostClosedError)
            return;
        break;
    case Call::Command:
        // A reply wait that ran out is no error; a hang-up while the board owes us a reply
        // is a broken link.
        if (error == QAbstractSocket::SocketTimeoutError)
            return;
        break;
    }
    // Raised from inside a command's socket call; the command ends with it.
    m_pendingError = Socket->errorString();
}

void TTalvoSock::Open()
{
    if (Socket->state() != QAbstractSocket::UnconnectedState)
        return;
    Socket->connectToHost(m_host, m_port);
    if (Socket->state() != QAbstractSocket::UnconnectedState)
        ConnectTimer->start(std::max(0, LinkConnectTimeout));
}

void TTalvoSock::Close()
{
    LinkFrameOutput::recallLoan();
    if (Socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The disconnect event must have run when Close returns.
    Socket->disconnectFromHost();
    if (Socket->state() != QAbstractSocket::UnconnectedState)
        Socket->abort();
}

bool TTalvoSock::Connected() const
{
    return Socket->state() == QAbstractSocket::ConnectedState;
}

void TTalvoSock::throwPendingError()
{
    if (m_pendingError.isEmpty())
        return;
    const QString text = std::exchange(m_pendingError, QString());
    // A failed send or receive ends the connection, whatever Qt made of the error.
    Socket->abort();
    LinkConnected = false;
    throw AppError(text);
}

void TTalvoSock::SendText(const QByteArray& text)
{
    if (!Connected())
        return;
    {
        CallScope call(*this, Call::Command);
        Socket->write(text);
        // Without an event loop nothing leaves Qt's buffer unless we push it out.
        Socket->flush();
    }
    throwPendingError();
}

QByteArray TTalvoSock::ReceiveText(int waitMs)
{
    QByteArray text;
    {
        CallScope call(*this, Call::Command);
        // Returns as soon as bytes arrive; no events are processed meanwhile.
        if (Connected() && Socket->bytesAvailable() == 0)
            Socket->waitForReadyRead(waitMs);
        text = Socket->readAll();
    }
    throwPendingError();
    return text;
}

void TTalvoSock::DiscardUnread()
{
    m_pendingError.clear();
    {
        CallScope call(*this, Call::Discard);
        if (Connected())
            Socket->waitForReadyRead(0);
        Socket->readAll();
    }
    throwPendingError();
}

namespace {

// Clears LinkBusy however the command ends, a socket error included.
struct BusyScope
{
    BusyScope() { LinkBusy = true; }
    ~BusyScope() { LinkBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Sends `command` and polls until `accept` gives a result; everything received since the
// send is gathered, because TCP may hand a reply over in pieces.
template <typename Accept> auto exchange(const QByteArray& command, Accept accept)
{
    BusyScope busy;
    CubeLink->DiscardUnread();
    CubeLink->SendText(command);
    const int wait = ReplyPollWait(ReplyPollDelay);
    return GatherReply(
        ReplyPollLimit, [wait] { return CubeLink->ReceiveText(wait); }, accept);
}

} // namespace

void InitLink(bool force)
{
    if (LinkActive && !force)
        return;
    // A replaced object would go on writing its own socket's state into LinkConnected.
    if (CubeLink) {
        CubeLink->Close();
        delete std::exchange(CubeLink, nullptr);
        LinkConnected = false;
    }
    CubeLink = new TTalvoSock;
    LinkActive = true;
}

void CloseLink(bool force)
{
    if (!LinkActive && !force)
        return;
    if (LinkConnected)
        DisconnectLink(true);
    delete std::exchange(CubeLink, nullptr);
    LinkConnected = false;
    LinkActive = false;
}

void SetLinkAddress(const QString& host, const QString& port)
{
    if (LinkConnected) {
        showLinkMessage(QStringLiteral("Can not change settings during connection is up!"));
        return;
    }
    if (!CubeLink)
        return;
    CubeLink->SetHost(host);
    ConnectedHost = host;
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    // A 16-bit port would wrap silently; such a number is as unusable as "abc".
    if (ok && number >= 1 && number <= 65535)
        CubeLink->SetPort(static_cast<quint16>(number));
    else
        showLinkMessage(QStringLiteral("Port '") + port +
                        QStringLiteral("' - are you kidding me?"));
    ConnectedPort = port;
}

void OpenLink()
{
    if (CubeLink)
        CubeLink->Open();
}

void DisconnectLink(bool force)
{
    if (CubeLink && (force || !LinkBusy))
        CubeLink->Close();
}

namespace {

void showConnectionDown(const char* function)
{
    showLinkMessage(QStringLiteral("Can not execute function '%1' -> Connection is down!")
                        .arg(QLatin1String(function)));
}

// The two queries: refused with a message when the link is down, silently while another
// command waits for its reply, "/TimeOut" when no acceptable reply came.
template <typename Accept>
QString runQuery(const char* function, const QByteArray& command, Accept accept)
{
    if (!LinkConnected || !CubeLink) {
        showConnectionDown(function);
        return QStringLiteral("/NoConnection");
    }
    if (LinkBusy)
        return {};
    return exchange(command, accept).value_or(QStringLiteral("/TimeOut"));
}

} // namespace

bool SendCube(WireFrame frame)
{
    if (!LinkConnected || !CubeLink) {
        showConnectionDown("set_led");
        return false;
    }
    if (LinkBusy)
        return false;
    const auto ack = exchange(SetLedCommand(frame), [](const QString& text) {
        return SetLedReplyAccepted(text) ? std::optional<bool>(true) : std::nullopt;
    });
    return ack.has_value();
}

QString QueryCubeSize()
{
    const int trim = ReplyTrimCount;
    return runQuery("get_xyz", "get_xyz",
                    [trim](const QString& text) { return CubeSizeReply(text, trim); });
}

QString QueryVersion()
{
    // The command on the wire is "version"; the message has always named it 'get_version'.
    const int trim = ReplyTrimCount;
    return runQuery("get_version", "version",
                    [trim](const QString& text) { return VersionReply(text, trim); });
}
