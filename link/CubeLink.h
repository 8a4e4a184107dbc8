#pragma once

#include "LinkProtocol.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <cstdint>

class QTcpSocket;
class QTimer;
class UserDialogs;

// Link settings. Only LinkHost and LinkPort change in normal use (configuration window).
extern QString LinkHost;
extern QString LinkPort;
extern std::uint8_t ReplyTrimCount;
extern std::int32_t ReplyPollLimit;
extern std::int32_t ReplyPollDelay;
extern std::int32_t LinkWatchInterval;
// How long a connect attempt may go unanswered before it is given up and reported.
extern std::int32_t LinkConnectTimeout;
extern const QString LinkVersion;

class TTalvoSock;

// Link state shared by the main window and the configuration window.
extern bool LinkActive;
extern bool LinkConnected;
extern bool LinkBusy;
extern QString ConnectedHost;
extern QString ConnectedPort;
extern TTalvoSock* CubeLink;

// The link object: one client socket and the timer that mirrors its state into
// LinkConnected. Everything runs on the user-interface thread; replies are read by polling.
class TTalvoSock : public QObject
{
    Q_OBJECT
public:
    TTalvoSock();
    ~TTalvoSock() override;

    QTcpSocket* Socket = nullptr;
    QTimer* WatchTimer = nullptr;
    QTimer* ConnectTimer = nullptr;

    void SocketConnect();
    void SocketDisconnect();
    void WatchTimerTick();
    void ConnectTimerTick();
    void SocketError(QAbstractSocket::SocketError error);

    void SetHost(const QString& host) { m_host = host; }
    void SetPort(quint16 port) { m_port = port; }
    quint16 Port() const { return m_port; }
    void Open();
    void Close();
    bool Connected() const;
    // Throws AppError when the socket fails, or the peer hangs up, while the text goes out or
    // a reply is awaited.
    void SendText(const QByteArray& text);
    // Whatever has arrived, after waiting up to `waitMs` for the first new bytes.
    QByteArray ReceiveText(int waitMs);
    // Drops whatever an earlier command left unread, so it cannot pass for this reply.
    void DiscardUnread();

private:
    // Which of our own socket calls is running; the socket's errors mean different things in
    // each (see SocketError).
    enum class Call
    {
        None,
        Discard,
        Command
    };
    class CallScope;

    void throwPendingError();

    QString m_host;
    quint16 m_port = 0;
    QString m_pendingError;
    Call m_call = Call::None;
};

// Where the link's refusals are shown; the program sets it once at start-up.
void SetLinkDialogs(UserDialogs* dialogs);

void InitLink(bool force);
void CloseLink(bool force);
void SetLinkAddress(const QString& host, const QString& port);
void OpenLink();
void DisconnectLink(bool force);
bool SendCube(WireFrame frame);
QString QueryCubeSize();
QString QueryVersion();
