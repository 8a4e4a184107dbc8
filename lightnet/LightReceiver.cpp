#include "LightReceiver.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <utility>

namespace lightnet {

namespace {

QString addressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

std::array<std::uint8_t, 4> ipBytes(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (!isV4)
        return {};
    return {static_cast<std::uint8_t>(v4 >> 24), static_cast<std::uint8_t>(v4 >> 16),
            static_cast<std::uint8_t>(v4 >> 8), static_cast<std::uint8_t>(v4)};
}

std::array<std::uint8_t, 6> macBytes(const QByteArray& text)
{
    std::array<std::uint8_t, 6> mac{};
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 6)
        return mac;
    for (int i = 0; i < 6; ++i)
        mac[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(parts[i].toUInt(nullptr, 16));
    return mac;
}

// Art-Net controllers poll every few seconds; anything far beyond is a flood we do not
// reflect onto the network.
constexpr int RepliesPerSecond = 20;
// GoodOutput reports data for this long after the last ArtDmx.
constexpr qint64 ReceivingMs = 4000;

} // namespace

LightReceiver::LightReceiver(QString protocol, std::size_t largestPacket, QObject* parent)
    : QObject(parent), m_protocol(std::move(protocol)), m_largestPacket(largestPacket)
{
    m_clock.start();
}

LightReceiver::~LightReceiver()
{
    stop();
}

bool LightReceiver::start(quint16 port, const QHostAddress& address)
{
    stop();
    m_socket = new QUdpSocket(this);
    // Not shared: a second program on the same port must be noticed, not silently split
    // the packets with us.
    if (!m_socket->bind(address, port, QUdpSocket::DefaultForPlatform)) {
        const bool inUse = m_socket->error() == QAbstractSocket::AddressInUseError;
        setError(inUse ? tr("%1: UDP port %2 is already in use by another program.")
                             .arg(m_protocol)
                             .arg(port)
                       : tr("%1: cannot listen on UDP port %2: %3")
                             .arg(m_protocol)
                             .arg(port)
                             .arg(m_socket->errorString()));
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    setError(QString());
    connect(m_socket, &QUdpSocket::readyRead, this, &LightReceiver::readPending);
    started();
    return true;
}

void LightReceiver::stop()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
}

bool LightReceiver::isListening() const
{
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

quint16 LightReceiver::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

int LightReceiver::packetsPerSecond() const
{
    return m_rate.perSecond(m_clock.elapsed());
}

void LightReceiver::readPending()
{
    m_readScheduled = false;
    if (!m_socket)
        return;
    for (int n = 0; n < DatagramsPerTurn && m_socket->hasPendingDatagrams(); ++n) {
        // One byte more than the largest valid packet tells an oversized one from a full one.
        const QNetworkDatagram datagram =
            m_socket->receiveDatagram(static_cast<qint64>(m_largestPacket) + 1);
        if (!datagram.isValid())
            break;
        const QByteArray bytes = datagram.data();
        const auto size = static_cast<std::size_t>(bytes.size());
        if (size > m_largestPacket)
            ignored(Refusal::Oversized);
        else
            handle(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size, datagram);
        if (!m_socket)
            return;
    }
    // A flood is read in turns, so the window keeps painting while it lasts.
    if (m_socket->hasPendingDatagrams() && !m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, &LightReceiver::readPending);
    }
}

void LightReceiver::taken(const QNetworkDatagram& datagram)
{
    ++m_taken;
    m_rate.add(m_clock.elapsed());
    m_lastSender =
        addressText(datagram.senderAddress()) + u':' + QString::number(datagram.senderPort());
    emit statusChanged();
}

void LightReceiver::ignored(Refusal why)
{
    ++m_ignored;
    m_lastRefusal = why;
    emit statusChanged();
}

void LightReceiver::deliver(const Levels& levels)
{
    emit frameReceived(LedsFromLevels(levels));
}

void LightReceiver::setError(const QString& text)
{
    if (text == m_error)
        return;
    m_error = text;
    emit statusChanged();
}

// E1.31

E131Receiver::E131Receiver(QObject* parent)
    : LightReceiver(QStringLiteral("E1.31"), E131MaxSize, parent)
{
}

void E131Receiver::setUniverse(std::uint16_t universe)
{
    if (universe == m_intake.universe())
        return;
    leaveGroup();
    m_intake.setUniverse(universe);
    joinGroup();
}

void E131Receiver::setMulticast(bool join, const QNetworkInterface& interface)
{
    leaveGroup();
    m_join = join;
    m_interface = interface;
    joinGroup();
}

void E131Receiver::started()
{
    m_joined = QHostAddress();
    joinGroup();
}

void E131Receiver::leaveGroup()
{
    if (m_joined.isNull())
        return;
    if (isListening()) {
        if (m_interface.isValid())
            socket()->leaveMulticastGroup(m_joined, m_interface);
        else
            socket()->leaveMulticastGroup(m_joined);
    }
    m_joined = QHostAddress();
}

void E131Receiver::joinGroup()
{
    if (!m_join || !isListening())
        return;
    const auto a = E131MulticastAddress(m_intake.universe());
    const QHostAddress group(QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]));
    const bool ok = m_interface.isValid() ? socket()->joinMulticastGroup(group, m_interface)
                                          : socket()->joinMulticastGroup(group);
    if (ok) {
        m_joined = group;
        setError(QString());
    } else {
        setError(tr("E1.31: cannot join multicast group %1 (%2); unicast still arrives.")
                     .arg(group.toString(), socket()->errorString()));
    }
}

void E131Receiver::handle(const std::uint8_t* data, std::size_t size,
                          const QNetworkDatagram& datagram)
{
    switch (m_intake.take(data, size)) {
    case E131Intake::Result::Ignored:
        ignored(m_intake.refusal());
        return;
    case E131Intake::Result::StreamEnded:
        m_sourceName = QString::fromUtf8(m_intake.packet().sourceName);
        taken(datagram);
        emit streamEnded(m_sourceName);
        return;
    case E131Intake::Result::Frame:
        m_sourceName = QString::fromUtf8(m_intake.packet().sourceName);
        taken(datagram);
        deliver(m_intake.levels());
        return;
    }
}

// Art-Net

ArtNetReceiver::ArtNetReceiver(QObject* parent)
    : LightReceiver(QStringLiteral("Art-Net"), ArtDmxMaxSize, parent)
{
    m_pollClock.start();
}

void ArtNetReceiver::handle(const std::uint8_t* data, std::size_t size,
                            const QNetworkDatagram& datagram)
{
    switch (m_intake.take(data, size)) {
    case ArtNetIntake::Result::Ignored:
        ignored(m_intake.refusal());
        return;
    case ArtNetIntake::Result::Poll:
        taken(datagram);
        if (ArtPollWantsReply(m_intake.poll(), m_intake.portAddress()))
            answerPoll(datagram);
        return;
    case ArtNetIntake::Result::Frame:
        m_lastFrameMs = m_pollClock.elapsed();
        taken(datagram);
        deliver(m_intake.levels());
        return;
    }
}

void ArtNetReceiver::answerPoll(const QNetworkDatagram& datagram)
{
    const qint64 now = m_pollClock.elapsed();
    if (m_replyRate.perSecond(now) >= RepliesPerSecond)
        return;
    m_replyRate.add(now);
    QByteArray mac;
    const QHostAddress local =
        LocalAddressFacing(datagram.destinationAddress(), datagram.senderAddress(), &mac);
    ArtPollReplyInfo info;
    info.ip = ipBytes(local);
    info.mac = macBytes(mac);
    info.portAddress = m_intake.portAddress();
    info.receiving = m_lastFrameMs >= 0 && now - m_lastFrameMs < ReceivingMs;
    info.count = ++m_replies;
    const std::vector<std::uint8_t> reply = BuildArtPollReply(info);
    socket()->writeDatagram(reinterpret_cast<const char*>(reply.data()),
                            static_cast<qint64>(reply.size()), datagram.senderAddress(),
                            datagram.senderPort());
}

// DDP

DdpReceiver::DdpReceiver(QObject* parent) : LightReceiver(QStringLiteral("DDP"), DdpMaxSize, parent)
{
}

void DdpReceiver::handle(const std::uint8_t* data, std::size_t size,
                         const QNetworkDatagram& datagram)
{
    switch (m_assembler.take(data, size)) {
    case DdpAssembler::Result::Ignored:
        ignored(m_assembler.refusal());
        return;
    case DdpAssembler::Result::Partial:
        taken(datagram);
        return;
    case DdpAssembler::Result::Frame:
        taken(datagram);
        deliver(m_assembler.levels());
        return;
    }
}

QHostAddress LocalAddressFacing(const QHostAddress& destination, const QHostAddress& peer,
                                QByteArray* macOut)
{
    bool destinationIsV4 = false;
    const QHostAddress dest(destination.toIPv4Address(&destinationIsV4));
    bool peerIsV4 = false;
    const QHostAddress from(peer.toIPv4Address(&peerIsV4));
    const auto interfaces = QNetworkInterface::allInterfaces();
    // A unicast destination is one of our own addresses.
    if (destinationIsV4 && !dest.isMulticast() && !dest.isBroadcast()) {
        for (const QNetworkInterface& i : interfaces)
            for (const QNetworkAddressEntry& e : i.addressEntries())
                if (e.ip() == dest) {
                    if (macOut)
                        *macOut = i.hardwareAddress().toLatin1();
                    return dest;
                }
    }
    if (peerIsV4) {
        for (const QNetworkInterface& i : interfaces)
            for (const QNetworkAddressEntry& e : i.addressEntries())
                if (e.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                    from.isInSubnet(e.ip(), e.prefixLength())) {
                    if (macOut)
                        *macOut = i.hardwareAddress().toLatin1();
                    return e.ip();
                }
    }
    return QHostAddress(QHostAddress::AnyIPv4);
}

} // namespace lightnet
