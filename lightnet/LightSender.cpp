#include "LightSender.h"

#include <QUdpSocket>
#include <QUuid>

#include <algorithm>

namespace lightnet {

quint16 DefaultPort(Protocol protocol)
{
    switch (protocol) {
    case Protocol::E131:
        return E131Port;
    case Protocol::ArtNet:
        return ArtNetPort;
    case Protocol::Ddp:
        return DdpPort;
    }
    return 0;
}

QString ProtocolName(Protocol protocol)
{
    switch (protocol) {
    case Protocol::E131:
        return QStringLiteral("E1.31");
    case Protocol::ArtNet:
        return QStringLiteral("Art-Net");
    case Protocol::Ddp:
        return QStringLiteral("DDP");
    }
    return {};
}

Cid NewCid()
{
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    Cid cid{};
    std::copy_n(bytes.begin(), cid.size(), cid.begin());
    return cid;
}

QString CidText(const Cid& cid)
{
    const QByteArray bytes(reinterpret_cast<const char*>(cid.data()),
                           static_cast<qsizetype>(cid.size()));
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

std::optional<Cid> CidFromText(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull())
        return std::nullopt;
    const QByteArray bytes = uuid.toRfc4122();
    Cid cid{};
    std::copy_n(bytes.begin(), cid.size(), cid.begin());
    return cid;
}

LightSender::LightSender(const Cid& cid, QObject* parent)
    : QObject(parent), m_e131(cid, E131FirstUniverse), m_socket(new QUdpSocket(this))
{
    // Bound now rather than at the first packet, so the port is known before anything is sent.
    // Where the system has no IPv6, every IPv4 address instead.
    if (!m_socket->bind(QHostAddress::Any, 0))
        m_socket->bind(QHostAddress::AnyIPv4, 0);
}

quint16 LightSender::localPort() const
{
    return m_socket->localPort();
}

LightSender::~LightSender() = default;

void LightSender::setProtocol(Protocol protocol)
{
    m_protocol = protocol;
}

void LightSender::setTarget(const QHostAddress& address, quint16 port)
{
    m_address = address;
    m_port = port;
}

quint16 LightSender::targetPort() const
{
    return m_port != 0 ? m_port : DefaultPort(m_protocol);
}

void LightSender::setUniverse(std::uint16_t universe)
{
    m_universe = universe;
    m_e131.setUniverse(universe);
    m_artnet.setPortAddress(universe & ArtNetMaxPortAddress);
}

bool LightSender::write(const std::vector<std::uint8_t>& packet)
{
    const qint64 written =
        m_socket->writeDatagram(reinterpret_cast<const char*>(packet.data()),
                                static_cast<qint64>(packet.size()), m_address, targetPort());
    if (written != static_cast<qint64>(packet.size())) {
        m_error = tr("%1: cannot send to %2:%3: %4")
                      .arg(ProtocolName(m_protocol), m_address.toString())
                      .arg(targetPort())
                      .arg(m_socket->errorString());
        return false;
    }
    m_error.clear();
    ++m_sent;
    return true;
}

bool LightSender::send(const LedFrame& leds)
{
    m_lastLevels = LevelsFromLeds(leds);
    switch (m_protocol) {
    case Protocol::E131:
        return write(m_e131.next(m_lastLevels));
    case Protocol::ArtNet:
        return write(m_artnet.next(m_lastLevels));
    case Protocol::Ddp:
        return write(m_ddp.next(m_lastLevels));
    }
    return false;
}

void LightSender::endStream()
{
    if (m_protocol != Protocol::E131)
        return;
    for (int i = 0; i < 3; ++i)
        write(m_e131.next(m_lastLevels, E131StreamTerminated));
}

} // namespace lightnet
