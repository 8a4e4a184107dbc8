#pragma once

// The UDP side of the bridge in: one receiver per protocol on Qt's event loop. Each only
// moves datagrams to its intakes (E131Intake, ArtNetIntake per universe, DdpAssembler),
// gathers a frame's universes (UniverseAssembler), reads the cube out of the channels
// through the channel map and keeps the figures for a status line. A port already in use is
// reported once in errorText(); nothing throws.

#include "ArtNet.h"
#include "ChannelMap.h"
#include "Ddp.h"
#include "E131.h"
#include "Frames.h"
#include "PacketRate.h"
#include "UniverseAssembler.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QNetworkDatagram;
class QTimer;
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
    // Why no frame is made of what arrives: the channel map runs past the protocol's last
    // universe from the first one set. Empty while the map fits.
    QString mapError() const { return m_mapError; }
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

    // Where the cube sits in the channels; more than 512 channels take the universes (the
    // DDP bytes) after the first. Starts the assembly of frames afresh.
    void setMap(const ChannelMap::Map& map);
    const ChannelMap::Map& map() const { return m_map; }
    // How many consecutive universes a frame spans (1 for DDP, whose frame is one range of
    // bytes).
    virtual std::size_t universeCount() const { return 1; }
    // Packets taken per universe of the frame, first universe first.
    virtual std::vector<std::uint64_t> universeArrivals() const { return {m_taken}; }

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
    // The channels of a whole frame, channel 1 of the first universe at [0].
    void deliver(const std::uint8_t* channels, std::size_t count);
    // Universe `index` of the frame arrived; delivers when it completes a frame, and
    // otherwise waits at most UniverseAssembler::WaitMs for the rest.
    // `sequence`: the packet's number, when the protocol numbers them.
    void assemble(std::size_t index, const Levels& levels,
                  std::optional<int> sequence = std::nullopt);
    virtual void mapChanged() {}
    UniverseAssembler& assembly() { return m_assembly; }
    const UniverseAssembler& assembly() const { return m_assembly; }
    void setError(const QString& text);
    void setMapError(const QString& text);
    QUdpSocket* socket() const { return m_socket; }
    std::int64_t nowMs() const { return m_now(); }

private:
    void readPending();
    bool fromOwnSender(const QNetworkDatagram& datagram) const;
    void assemblyDue();

    QString m_protocol;
    std::size_t m_largestPacket;
    QUdpSocket* m_socket = nullptr;
    QString m_error;
    QString m_mapError;
    QString m_lastSender;
    std::uint64_t m_taken = 0;
    std::uint64_t m_ignored = 0;
    Refusal m_lastRefusal = Refusal::None;
    PacketRate m_rate;
    QElapsedTimer m_clock;
    std::function<std::int64_t()> m_now;
    quint16 m_ownSendPort = 0;
    QList<QHostAddress> m_ownAddresses;
    ChannelMap::Map m_map;
    UniverseAssembler m_assembly;
    QTimer* m_assemblyTimer;
};

// E1.31 on UDP 5568: unicast always, and the multicast group of each of the frame's universes
// on the chosen interface (an invalid QNetworkInterface lets the system choose). Tests join
// on loopback.
class E131Receiver : public LightReceiver
{
    Q_OBJECT
public:
    explicit E131Receiver(QObject* parent = nullptr);
    // The frame's first universe; the others follow it.
    void setUniverse(std::uint16_t universe);
    std::uint16_t universe() const { return m_first; }
    void setMulticast(bool join, const QNetworkInterface& interface = QNetworkInterface());
    // The first universe's group, or a null address when none is joined.
    QHostAddress joinedGroup() const { return m_joined.isEmpty() ? QHostAddress() : m_joined[0]; }
    QList<QHostAddress> joinedGroups() const { return m_joined; }
    // Source name of the last stream taken, as the sender wrote it (untrusted, bounded).
    QString lastSourceName() const { return m_sourceName; }
    // Packets of this CID (our own sender's) are refused as OwnPacket.
    void setOwnCid(const Cid& cid);
    std::size_t universeCount() const override { return m_intakes.size(); }
    std::vector<std::uint64_t> universeArrivals() const override { return assembly().arrivals(); }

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
    void mapChanged() override;

private:
    void leaveGroup();
    void joinGroup();
    void makeIntakes();

    std::uint16_t m_first = E131FirstUniverse;
    std::optional<Cid> m_ownCid;
    std::vector<E131Intake> m_intakes{E131Intake()};
    bool m_join = true;
    QNetworkInterface m_interface;
    QList<QHostAddress> m_joined;
    QString m_sourceName;
    QString m_controlAddress;
};

// Art-Net on UDP 6454: ArtDmx for the frame's port-addresses (the first and those after it);
// every ArtPoll that asks for us is answered with an ArtPollReply to the address and port it
// came from, never broadcast.
class ArtNetReceiver : public LightReceiver
{
    Q_OBJECT
public:
    explicit ArtNetReceiver(QObject* parent = nullptr);
    void setPortAddress(std::uint16_t portAddress);
    std::uint16_t portAddress() const { return m_first; }
    std::uint32_t pollsAnswered() const { return m_replies; }
    std::size_t universeCount() const override { return m_intakes.size(); }
    std::vector<std::uint64_t> universeArrivals() const override { return assembly().arrivals(); }

protected:
    void handle(const std::uint8_t* data, std::size_t size,
                const QNetworkDatagram& datagram) override;
    void mapChanged() override;

private:
    void answerPoll(const QNetworkDatagram& datagram);
    void makeIntakes();

    std::uint16_t m_first = 0;
    std::vector<ArtNetIntake> m_intakes{ArtNetIntake()};
    std::uint32_t m_replies = 0;
    std::optional<std::int64_t> m_lastFrameMs;
    PacketRate m_replyRate;
};

// DDP on UDP 4048: pieces by offset (channel c at byte c - 1), a frame at PUSH or when all
// the map's bytes are in.
class DdpReceiver : public LightReceiver
{
    Q_OBJECT
public:
    explicit DdpReceiver(QObject* parent = nullptr);

protected:
    void handle(const std::uint8_t* data, std::size_t size,
                const QNetworkDatagram& datagram) override;
    void started() override { m_assembler.reset(); }
    void mapChanged() override
    {
        m_assembler.setSize(static_cast<std::size_t>(map().lastChannel()));
    }

private:
    DdpAssembler m_assembler;
};

// The address of ours that a peer reaches us on: the datagram's destination when it was a
// unicast one, otherwise the interface address in the peer's subnet, otherwise 0.0.0.0.
QHostAddress LocalAddressFacing(const QHostAddress& destination, const QHostAddress& peer,
                                QByteArray* macOut = nullptr);

} // namespace lightnet
