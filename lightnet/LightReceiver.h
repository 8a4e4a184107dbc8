#pragma once

// The UDP side of the bridge in: one receiver per protocol on Qt's event loop. Each only
// moves datagrams to its intake (E131Intake, ArtNetIntake, DdpAssembler) and keeps the figures
// for a status line. A port already in use is reported once in errorText(); nothing throws.

#include "ArtNet.h"
#include "Ddp.h"
#include "E131.h"
#include "Frames.h"
#include "PacketRate.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QNetworkDatagram;
class QUdpSocket;

namespace lightnet {

class LightReceiver : public QObject
{
    Q_OBJECT
public:
    ~LightReceiver() override;

    // Port 0 takes a free port (see localPort()). Returns false and sets errorText() when the
    // port cannot be had; calling start again retries.
    bool start(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::AnyIPv4));
    void stop();
    bool isListening() const;
    quint16 localPort() const;

    QString protocolName() const { return m_protocol; }
    // Empty while all is well.
    QString errorText() const { return m_error; }
    int packetsPerSecond() const;
    // "address:port" of the last packet that was taken, empty before the first.
    QString lastSender() const { return m_lastSender; }
    std::uint64_t takenCount() const { return m_taken; }
    std::uint64_t ignoredCount() const { return m_ignored; }
    Refusal lastRefusal() const { return m_lastRefusal; }

    // The port our own sender sends from: datagrams from it on one of this machine's
    // addresses are our output coming back, refused as OwnPacket. 0: none.
    void setOwnSendPort(quint16 port);
    // Milliseconds on a steady clock; tests set their own to pass timeouts without waiting.
    void setClock(std::function<std::int64_t()> clock);

    // A flood is read for at most this long before the rest of the program gets a turn; the
    // socket's notifier brings us back for what is left.
    static constexpr int ReadTurnMs = 8;
    // What a socket may hold while the program does other things (the system may cap it).
    static constexpr int ReceiveBufferBytes = 1 << 20;

signals:
    void frameReceived(const lightnet::LedFrame& leds);
    // Ignored and taken counts, error text or sender changed.
    void statusChanged();

protected:
    LightReceiver(QString protocol, std::size_t largestPacket, QObject* parent);
    virtual void handle(const std::uint8_t* data, std::size_t size,
                        const QNetworkDatagram& datagram) = 0;
    virtual void started() {}
    void taken(const QNetworkDatagram& datagram);
    void ignored(Refusal why);
    void deliver(const Levels& levels);
    void setError(const QString& text);
    QUdpSocket* socket() const { return m_socket; }
    std::int64_t nowMs() const { return m_now(); }

private:
    void readPending();
    bool fromOwnSender(const QNetworkDatagram& datagram) const;

    QString m_protocol;
    std::size_t m_largestPacket;
    QUdpSocket* m_socket = nullptr;
    QString m_error;
    QString m_lastSender;
    std::uint64_t m_taken = 0;
    std::uint64_t m_ignored = 0;
    Refusal m_lastRefusal = Refusal::None;
    PacketRate m_rate;
    QElapsedTimer m_clock;
    std::function<std::int64_t()> m_now;
    quint16 m_ownSendPort = 0;
    QList<QHostAddress> m_ownAddresses;
};

// E1.31 on UDP 5568: unicast always, and the universe's multicast group on the chosen
// interface (an invalid QNetworkInterface lets the system choose). Tests join on loopback.
class E131Receiver : public LightReceiver
{
    Q_OBJECT
public:
    explicit E131Receiver(QObject* parent = nullptr);
    void setUniverse(std::uint16_t universe);
    std::uint16_t universe() const { return m_intake.universe(); }
    void setMulticast(bool join, const QNetworkInterface& interface = QNetworkInterface());
    // The group joined, or a null address when none is.
    QHostAddress joinedGroup() const { return m_joined; }
    // Source name of the last stream taken, as the sender wrote it (untrusted, bounded).
    QString lastSourceName() const { return m_sourceName; }
    // Packets of this CID (our own sender's) are refused as OwnPacket.
    void setOwnCid(const Cid& cid) { m_intake.setOwnCid(cid); }

    // The live source whose frames are shown: its name (untrusted, at most 64 bytes of
    // UTF-8), where its last frame came from, and its priority.
    struct Control
    {
        QString name;
        QString address;
        int priority = 0;
    };
    std::optional<Control> sourceInControl() const;

signals:
    void streamEnded(const QString& sourceName);

protected:
    void handle(const std::uint8_t* data, std::size_t size,
                const QNetworkDatagram& datagram) override;
    void started() override;

private:
    void leaveGroup();
    void joinGroup();

    E131Intake m_intake;
    bool m_join = true;
    QNetworkInterface m_interface;
    QHostAddress m_joined;
    QString m_sourceName;
    QString m_controlAddress;
};

// Art-Net on UDP 6454: ArtDmx for one port-address; every ArtPoll that asks for us is
// answered with an ArtPollReply to the address and port it came from, never broadcast.
class ArtNetReceiver : public LightReceiver
{
    Q_OBJECT
public:
    explicit ArtNetReceiver(QObject* parent = nullptr);
    void setPortAddress(std::uint16_t portAddress) { m_intake.setPortAddress(portAddress); }
    std::uint16_t portAddress() const { return m_intake.portAddress(); }
    std::uint32_t pollsAnswered() const { return m_replies; }

protected:
    void handle(const std::uint8_t* data, std::size_t size,
                const QNetworkDatagram& datagram) override;

private:
    void answerPoll(const QNetworkDatagram& datagram);

    ArtNetIntake m_intake;
    std::uint32_t m_replies = 0;
    std::optional<std::int64_t> m_lastFrameMs;
    PacketRate m_replyRate;
};

// DDP on UDP 4048: pieces by offset, a frame at PUSH or when all 512 bytes are in.
class DdpReceiver : public LightReceiver
{
    Q_OBJECT
public:
    explicit DdpReceiver(QObject* parent = nullptr);

protected:
    void handle(const std::uint8_t* data, std::size_t size,
                const QNetworkDatagram& datagram) override;
    void started() override { m_assembler.reset(); }

private:
    DdpAssembler m_assembler;
};

// The address of ours that a peer reaches us on: the datagram's destination when it was a
// unicast one, otherwise the interface address in the peer's subnet, otherwise 0.0.0.0.
QHostAddress LocalAddressFacing(const QHostAddress& destination, const QHostAddress& peer,
                                QByteArray* macOut = nullptr);

} // namespace lightnet
