#include "LightReceiver.h"

#include "UniverseRange.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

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
    : QObject(parent), m_protocol(std::move(protocol)), m_largestPacket(largestPacket),
      m_assemblyTimer(new QTimer(this))
{
    m_clock.start();
    m_now = [this] { return m_clock.elapsed(); };
    m_assemblyTimer->setSingleShot(true);
    // A frame waits 25 ms for a lost universe; a coarse timer could add half as much again.
    m_assemblyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_assemblyTimer, &QTimer::timeout, this, &LightReceiver::assemblyDue);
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
    // While the window paints or the cube link waits, a turn of the event loop can take some
    // tens of milliseconds; the system's usual buffer (about 200 KB, some 150 packets of a
    // full universe) fills in less than that at 20,000 packets a second. The system may
    // allow less than asked, which only means more drops in a flood.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                              QVariant(ReceiveBufferBytes));
    setOwnSendPort(m_ownSendPort); // the machine's addresses may have changed since
    connect(m_socket, &QUdpSocket::readyRead, this, &LightReceiver::readPending);
    started();
    return true;
}

void LightReceiver::stop()
{
    // A frame still waiting for a universe must not appear after the receiver was switched off.
    m_assemblyTimer->stop();
    m_assembly.setUniverseCount(m_assembly.universeCount());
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
    return m_rate.perSecond(nowMs());
}

void LightReceiver::setClock(std::function<std::int64_t()> clock)
{
    m_now = std::move(clock);
}

void LightReceiver::setOwnSendPort(quint16 port)
{
    m_ownSendPort = port;
    // Looked up once: the check runs for every datagram from that port, and a sender socket
    // bound to every address sends from whichever one faces the target.
    m_ownAddresses = port != 0 ? QNetworkInterface::allAddresses() : QList<QHostAddress>();
}

bool LightReceiver::fromOwnSender(const QNetworkDatagram& datagram) const
{
    if (m_ownSendPort == 0 || datagram.senderPort() != m_ownSendPort)
        return false;
    bool isV4 = false;
    const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
    const QHostAddress sender = isV4 ? QHostAddress(v4) : datagram.senderAddress();
    return sender.isLoopback() || m_ownAddresses.contains(sender);
}

void LightReceiver::readPending()
{
    // Qt keeps a UDP socket's read notifier on only while each readyRead is followed by a read:
    // one left without (it comes when a read elsewhere has just emptied the queue) switches the
    // notifier off at the next packet, and nothing is read again. So every readyRead reads at
    // least once, also from an empty queue (Qt then signals an error nobody here listens to),
    // and then all that is pending. Reading ends only after a read, with the notifier on: what
    // is left after the turn's time brings readyRead back on the next turn of the event loop,
    // once the window has had its own. Frames read in one turn reach the editor as one: the
    // window keeps only the newest waiting.
    if (!m_socket)
        return;
    QElapsedTimer turn;
    turn.start();
    do {
        // One byte more than the largest valid packet tells an oversized one from a full one.
        const QNetworkDatagram datagram =
            m_socket->receiveDatagram(static_cast<qint64>(m_largestPacket) + 1);
        if (!datagram.isValid())
            return;
        const QByteArray bytes = datagram.data();
        const auto size = static_cast<std::size_t>(bytes.size());
        if (fromOwnSender(datagram))
            ignored(Refusal::OwnPacket);
        else if (size > m_largestPacket)
            ignored(Refusal::Oversized);
        else
            handle(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size, datagram);
        if (!m_socket)
            return;
    } while (m_socket->hasPendingDatagrams() && turn.elapsed() < ReadTurnMs);
}

void LightReceiver::taken(const QNetworkDatagram& datagram)
{
    ++m_taken;
    m_rate.add(nowMs());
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

void LightReceiver::setMap(const ChannelMap::Map& map)
{
    if (!map.valid())
        return;
    m_map = map;
    m_assemblyTimer->stop();
    mapChanged();
}

void LightReceiver::deliver(const std::uint8_t* channels, std::size_t count)
{
    LedFrame leds{};
    m_map.receive(channels, count, leds.data());
    emit frameReceived(leds);
}

void LightReceiver::assemble(std::size_t index, const Levels& levels, std::optional<int> sequence)
{
    // Part of the cube would stay dark, and nothing would tell why; the status says so instead.
    if (!m_mapError.isEmpty())
        return;
    const std::int64_t now = nowMs();
    const int frames = m_assembly.take(index, levels.data(), levels.size(), now, sequence);
    if (frames > 1)
        deliver(m_assembly.earlierChannels().data(), m_assembly.earlierChannels().size());
    if (frames > 0)
        deliver(m_assembly.channels().data(), m_assembly.channels().size());
    if (const auto due = m_assembly.msUntilDue(now)) {
        if (!m_assemblyTimer->isActive())
            m_assemblyTimer->start(static_cast<int>(*due));
    } else {
        m_assemblyTimer->stop();
    }
}

void LightReceiver::assemblyDue()
{
    // A busy program gets to its timer and its socket at once; the rest of the waiting frame
    // may be in the socket, read after its time was up but sent in time. Read it first.
    if (m_socket && m_socket->hasPendingDatagrams())
        readPending();
    const std::int64_t now = nowMs();
    if (m_assembly.poll(now))
        deliver(m_assembly.channels().data(), m_assembly.channels().size());
    else if (const auto due = m_assembly.msUntilDue(now))
        m_assemblyTimer->start(static_cast<int>(*due));
}

void LightReceiver::setMapError(const QString& text)
{
    if (text == m_mapError)
        return;
    m_mapError = text;
    emit statusChanged();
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
    if (universe == m_first)
        return;
    leaveGroup();
    m_first = universe;
    makeIntakes();
    joinGroup();
}

void E131Receiver::setOwnCid(const Cid& cid)
{
    m_ownCid = cid;
    for (E131Intake& intake : m_intakes)
        intake.setOwnCid(cid);
}

void E131Receiver::mapChanged()
{
    leaveGroup();
    makeIntakes();
    joinGroup();
}

void E131Receiver::makeIntakes()
{
    const std::size_t count = UniversesFor(map().lastChannel(), m_first, E131LastUniverse);
    m_intakes.assign(count, E131Intake());
    for (std::size_t i = 0; i < count; ++i) {
        m_intakes[i].setUniverse(static_cast<std::uint16_t>(m_first + i));
        m_intakes[i].setOwnCid(m_ownCid);
    }
    assembly().setUniverseCount(count);
    setMapError(MapPastLastUniverse(Protocol::E131, map(), m_first));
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
    m_joined.clear();
    joinGroup();
}

void E131Receiver::leaveGroup()
{
    if (isListening())
        for (const QHostAddress& group : m_joined) {
            if (m_interface.isValid())
                socket()->leaveMulticastGroup(group, m_interface);
            else
                socket()->leaveMulticastGroup(group);
        }
    m_joined.clear();
}

void E131Receiver::joinGroup()
{
    if (!m_join || !isListening())
        return;
    QString failed;
    for (const E131Intake& intake : m_intakes) {
        const auto a = E131MulticastAddress(intake.universe());
        const QHostAddress group(
            QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]));
        const bool ok = m_interface.isValid() ? socket()->joinMulticastGroup(group, m_interface)
                                              : socket()->joinMulticastGroup(group);
        if (ok) {
            m_joined << group;
        } else if (failed.isEmpty()) {
            failed = tr("E1.31: cannot join multicast group %1 (%2); unicast still arrives.")
                         .arg(group.toString(), socket()->errorString());
        }
    }
    setError(failed);
}

std::optional<E131Receiver::Control> E131Receiver::sourceInControl() const
{
    for (const E131Intake& intake : m_intakes)
        if (const E131Intake::Source* source = intake.inControl(nowMs()))
            return Control{QString::fromUtf8(source->name), m_controlAddress, source->priority};
    return std::nullopt;
}

void E131Receiver::handle(const std::uint8_t* data, std::size_t size,
                          const QNetworkDatagram& datagram)
{
    // The packet's universe picks the intake; what cannot be read, or belongs to a universe
    // outside the frame, goes to the first, which tells why it is refused.
    std::size_t index = 0;
    E131Packet peek;
    if (ParseE131(data, size, peek) == Refusal::None && peek.universe >= m_first &&
        peek.universe - m_first < static_cast<int>(m_intakes.size()))
        index = static_cast<std::size_t>(peek.universe - m_first);
    E131Intake& intake = m_intakes[index];
    switch (intake.take(data, size, nowMs())) {
    case E131Intake::Result::Ignored:
        ignored(intake.refusal());
        return;
    case E131Intake::Result::StreamEnded:
        m_sourceName = QString::fromUtf8(intake.packet().sourceName);
        taken(datagram);
        emit streamEnded(m_sourceName);
        return;
    case E131Intake::Result::Frame:
        m_sourceName = QString::fromUtf8(intake.packet().sourceName);
        taken(datagram);
        m_controlAddress = lastSender();
        assemble(index, intake.levels(), intake.packet().sequence);
        return;
    }
}

// Art-Net

ArtNetReceiver::ArtNetReceiver(QObject* parent)
    : LightReceiver(QStringLiteral("Art-Net"), ArtDmxMaxSize, parent)
{
    assembly().setSequenceModulus(255);
}

void ArtNetReceiver::setPortAddress(std::uint16_t portAddress)
{
    m_first = portAddress;
    makeIntakes();
}

void ArtNetReceiver::mapChanged()
{
    makeIntakes();
}

void ArtNetReceiver::makeIntakes()
{
    const std::size_t count = UniversesFor(map().lastChannel(), m_first, ArtNetMaxPortAddress);
    m_intakes.assign(count, ArtNetIntake());
    for (std::size_t i = 0; i < count; ++i)
        m_intakes[i].setPortAddress(static_cast<std::uint16_t>(m_first + i));
    assembly().setUniverseCount(count);
    setMapError(MapPastLastUniverse(Protocol::ArtNet, map(), m_first));
}

void ArtNetReceiver::handle(const std::uint8_t* data, std::size_t size,
                            const QNetworkDatagram& datagram)
{
    // ArtDmx goes to the intake of its port-address; polls, what cannot be read and other
    // port-addresses go to the first, which answers for the node or tells why it refuses.
    std::size_t index = 0;
    std::uint16_t opCode = 0;
    ArtDmx peek;
    if (ParseArtNetOpCode(data, size, opCode) == Refusal::None && opCode == OpDmx &&
        ParseArtDmx(data, size, peek) == Refusal::None && peek.portAddress >= m_first &&
        peek.portAddress - m_first < static_cast<int>(m_intakes.size()))
        index = static_cast<std::size_t>(peek.portAddress - m_first);
    ArtNetIntake& intake = m_intakes[index];
    switch (intake.take(data, size)) {
    case ArtNetIntake::Result::Ignored:
        ignored(intake.refusal());
        return;
    case ArtNetIntake::Result::Poll:
        taken(datagram);
        if (ArtPollWantsReply(intake.poll(), m_first))
            answerPoll(datagram);
        return;
    case ArtNetIntake::Result::Frame:
        m_lastFrameMs = nowMs();
        taken(datagram);
        // Sequence 0: the sender does not number its packets; the order of arrival tells.
        if (intake.dmx().sequence != 0)
            assemble(index, intake.levels(), intake.dmx().sequence - 1);
        else
            assemble(index, intake.levels());
        return;
    }
}

void ArtNetReceiver::answerPoll(const QNetworkDatagram& datagram)
{
    const qint64 now = nowMs();
    if (m_replyRate.perSecond(now) >= RepliesPerSecond)
        return;
    m_replyRate.add(now);
    QByteArray mac;
    const QHostAddress local =
        LocalAddressFacing(datagram.destinationAddress(), datagram.senderAddress(), &mac);
    ArtPollReplyInfo info;
    info.ip = ipBytes(local);
    info.mac = macBytes(mac);
    info.portAddress = m_first;
    info.receiving = m_lastFrameMs && now - *m_lastFrameMs < ReceivingMs;
    info.count = ++m_replies;
    const std::vector<std::uint8_t> reply = BuildArtPollReply(info);
    socket()->writeDatagram(reinterpret_cast<const char*>(reply.data()),
                            static_cast<qint64>(reply.size()), datagram.senderAddress(),
                            datagram.senderPort());
}

// DDP

DdpReceiver::DdpReceiver(QObject* parent)
    : LightReceiver(QStringLiteral("DDP"), DdpLargestDatagram, parent)
{
}

void DdpReceiver::handle(const std::uint8_t* data, std::size_t size,
                         const QNetworkDatagram& datagram)
{
    bool isV4 = false;
    const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
    const std::uint64_t sender =
        (isV4 ? std::uint64_t{v4} : qHash(datagram.senderAddress())) << 16 | datagram.senderPort();
    switch (m_assembler.take(data, size, sender)) {
    case DdpAssembler::Result::Ignored:
        ignored(m_assembler.refusal());
        return;
    case DdpAssembler::Result::Partial:
        taken(datagram);
        return;
    case DdpAssembler::Result::Frame:
        taken(datagram);
        deliver(m_assembler.bytes().data(), m_assembler.bytes().size());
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
