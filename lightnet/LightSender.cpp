/*
 * Turns LED frames into E1.31, Art-Net or DDP datagrams and writes them from one UDP socket. A
 * frame goes through the channel map into m_lastChannels, and sendUniverse() cuts packets from
 * that shared buffer with the per-universe sources. send() writes the whole frame at once, while
 * offer() hands the levels to the pacer and writes only what it reports due. Setters that change
 * where or how a frame travels reset the pacer to zero universes, which the next offer() notices
 * and sizes it again.
 */
#include "LightSender.h"

#include "UniverseAssembler.h"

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
    // RFC 4122 order puts the most significant byte first, the same order CidText() reads back, so
    // a CID survives the trip through text unchanged.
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
    // fromString() reports text it cannot parse as a null UUID, so that one test covers malformed
    // input.
    if (uuid.isNull())
        return std::nullopt;
    const QByteArray bytes = uuid.toRfc4122();
    Cid cid{};
    std::copy_n(bytes.begin(), cid.size(), cid.begin());
    return cid;
}

// The socket is a child of this object and is deleted with it. Port 0 lets the system pick a free
// one.
LightSender::LightSender(const Cid& cid, QObject* parent)
    : QObject(parent), m_cid(cid), m_socket(new QUdpSocket(this))
{
    makeSources();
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
    m_pacer.reset(0);
}

void LightSender::setTarget(const QHostAddress& address, quint16 port)
{
    m_address = address;
    m_port = port;
    m_pacer.reset(0);
}

// Worked out on every call, so a target set with port 0 follows a later change of protocol.
quint16 LightSender::targetPort() const
{
    return m_port != 0 ? m_port : DefaultPort(m_protocol);
}

void LightSender::setUniverse(std::uint16_t universe)
{
    m_universe = universe;
    makeSources();
}

// Changes the sources in place, so their sequence numbers run on. Kept sources get the new CID
// when makeSources() brings them back.
void LightSender::setCid(const Cid& cid)
{
    m_cid = cid;
    for (E131Source& source : m_e131)
        source.setCid(cid);
}

void LightSender::setMap(const ChannelMap::Map& map)
{
    if (!map.valid())
        return;
    m_map = map;
    makeSources();
}

std::size_t LightSender::universeCount() const
{
    switch (m_protocol) {
    case Protocol::E131:
        return m_e131.size();
    case Protocol::ArtNet:
        return m_artnet.size();
    case Protocol::Ddp:
        return 1;
    }
    return 1;
}

void LightSender::makeSources()
{
    // Both lists follow the first universe and the map whatever the protocol, so a change of
    // protocol needs nothing more.
    const int last = m_map.lastChannel();
    const std::size_t e131 = UniversesFor(last, m_universe, E131LastUniverse);
    // m_universe serves both protocols, but E1.31 numbers reach past Art-Net's 15 bits. The mask
    // brings them into range: 40000 becomes 7232.
    const std::uint16_t firstPort = m_universe & ArtNetMaxPortAddress;
    const std::size_t artNet = UniversesFor(last, firstPort, ArtNetMaxPortAddress);
    // The live sources hold the newest sequence numbers, so they must overwrite the kept copies
    // before the lists are cleared.
    for (E131Source& source : m_e131)
        m_e131Kept.insert_or_assign(source.universe(), source);
    for (ArtDmxSource& source : m_artnet)
        m_artnetKept.insert_or_assign(source.portAddress(), source);
    m_e131.clear();
    for (std::size_t i = 0; i < e131; ++i) {
        const auto universe = static_cast<std::uint16_t>(m_universe + i);
        const auto kept = m_e131Kept.find(universe);
        m_e131.push_back(kept != m_e131Kept.end() ? kept->second : E131Source(m_cid, universe));
        // A kept source may date from before a setCid() call.
        m_e131.back().setCid(m_cid);
    }
    m_artnet.clear();
    for (std::size_t i = 0; i < artNet; ++i) {
        const auto portAddress = static_cast<std::uint16_t>(firstPort + i);
        const auto kept = m_artnetKept.find(portAddress);
        m_artnet.push_back(kept != m_artnetKept.end() ? kept->second : ArtDmxSource(portAddress));
    }
    m_pacer.reset(0);
    // Sized for the longer list, as the two counts can differ and the protocol may change without
    // another call here. offer() relies on this when it slices the buffer by universe.
    m_lastChannels.assign(std::max(e131, artNet) * Channels, 0);
}

// With 512 channels to a universe, index 1 reads bytes 512 to 1023. An index past the buffer gives
// all zeros.
Levels LightSender::universeLevels(std::size_t index) const
{
    Levels levels{};
    const std::size_t begin = index * Channels;
    if (begin + Channels <= m_lastChannels.size())
        std::copy_n(m_lastChannels.begin() + static_cast<std::ptrdiff_t>(begin), Channels,
                    levels.begin());
    return levels;
}

namespace {

QHostAddress groupOf(std::uint16_t universe)
{
    const auto a = E131MulticastAddress(universe);
    // The casts keep the shifts unsigned; a first byte of 239 shifted by 24 would not fit a signed
    // int. Universe 258 gives 239.255.1.2.
    return QHostAddress(quint32{a[0]} << 24 | quint32{a[1]} << 16 | quint32{a[2]} << 8 | a[3]);
}

} // namespace

QHostAddress LightSender::destinationFor(std::size_t index) const
{
    if (m_protocol != Protocol::E131 || index >= m_e131.size() || m_address != groupOf(m_universe))
        return m_address;
    return groupOf(m_e131[index].universe());
}

bool LightSender::write(const std::vector<std::uint8_t>& packet, std::size_t index)
{
    const QHostAddress destination = destinationFor(index);
    const qint64 written =
        m_socket->writeDatagram(reinterpret_cast<const char*>(packet.data()),
                                static_cast<qint64>(packet.size()), destination, targetPort());
    if (written != static_cast<qint64>(packet.size())) {
        m_error = tr("%1: cannot send to %2:%3: %4")
                      .arg(ProtocolName(m_protocol), destination.toString())
                      .arg(targetPort())
                      .arg(m_socket->errorString());
        return false;
    }
    m_error.clear();
    ++m_sent;
    return true;
}

void LightSender::fillChannels(const LedFrame& leds)
{
    // Cleared first, so channels the map does not write go out as zero and not with an earlier
    // frame's levels.
    std::fill(m_lastChannels.begin(), m_lastChannels.end(), 0);
    m_map.send(leds.data(), m_lastChannels.data(), m_lastChannels.size());
}

bool LightSender::sendUniverse(std::size_t index)
{
    switch (m_protocol) {
    case Protocol::E131:
        return index < m_e131.size() && write(m_e131[index].next(universeLevels(index)), index);
    case Protocol::ArtNet:
        return index < m_artnet.size() && write(m_artnet[index].next(universeLevels(index)));
    case Protocol::Ddp: {
        // Channel c at byte c - 1, up to the map's last channel.
        const std::size_t bytes =
            std::min(static_cast<std::size_t>(m_map.lastChannel()), m_lastChannels.size());
        bool ok = true;
        const std::uint8_t type = m_map.channelsPerLed == 3 ? DdpRgb8 : DdpGreyscale8;
        // DDP sends the whole frame whatever the index. write() stands before ok, so a failed
        // packet does not stop the ones after it.
        for (const auto& packet : m_ddp.frame({m_lastChannels.data(), bytes}, type))
            ok = write(packet) && ok;
        return ok;
    }
    }
    return false;
}

bool LightSender::send(const LedFrame& leds)
{
    fillChannels(leds);
    bool ok = true;
    for (std::size_t i = 0; i < universeCount(); ++i)
        ok = sendUniverse(i) && ok;
    return ok;
}

bool LightSender::offer(const LedFrame& leds, std::int64_t nowMs)
{
    fillChannels(leds);
    const std::size_t count = universeCount();
    // Also true after any setter's reset(0), which is how such a change makes every universe count
    // as new.
    if (m_pacer.universeCount() != count)
        m_pacer.reset(count);
    const std::span<const std::uint8_t> all(m_lastChannels);
    if (m_protocol == Protocol::Ddp) {
        // DDP is paced as a single entry that holds just the mapped bytes.
        m_pacer.offer(
            0, all.first(std::min(static_cast<std::size_t>(m_map.lastChannel()), all.size())));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            m_pacer.offer(i, all.subspan(i * Channels, Channels));
    }
    bool ok = true;
    // Packets are built from m_lastChannels as it is now, so a universe that had to wait goes out
    // with the newest frame's levels.
    for (const std::size_t i : m_pacer.takeDue(nowMs))
        ok = sendUniverse(i) && ok;
    return ok;
}

// Uses the current protocol, universes and target, so call it before changing them; otherwise the
// old stream's receivers are not told. The packets repeat the last levels and take sequence
// numbers like any others.
void LightSender::endStream()
{
    if (m_protocol != Protocol::E131)
        return;
    for (std::size_t u = 0; u < m_e131.size(); ++u)
        for (int i = 0; i < 3; ++i)
            write(m_e131[u].next(universeLevels(u), E131StreamTerminated), u);
}

} // namespace lightnet
