#pragma once

// The bridge out: sends the cube through the channel map to one address, every universe of
// the frame (or DDP's bytes by offset) each time. 127.0.0.1 until the caller sets another; a
// broadcast is never chosen by us.

#include "ArtNet.h"
#include "ChannelMap.h"
#include "Ddp.h"
#include "E131.h"
#include "Frames.h"
#include "UniversePacer.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QUdpSocket;

namespace lightnet {

enum class Protocol
{
    E131,
    ArtNet,
    Ddp,
};

quint16 DefaultPort(Protocol protocol);

// A sender's E1.31 CID is made once and kept (the settings hold it as text), so receivers
// see the same source after every start.
Cid NewCid();
QString CidText(const Cid& cid);
// Nothing for text that is not a UUID.
std::optional<Cid> CidFromText(const QString& text);
// "E1.31", "Art-Net", "DDP".
QString ProtocolName(Protocol protocol);

class LightSender : public QObject
{
    Q_OBJECT
public:
    explicit LightSender(const Cid& cid = {}, QObject* parent = nullptr);
    ~LightSender() override;

    void setProtocol(Protocol protocol);
    Protocol protocol() const { return m_protocol; }
    // Port 0 is the protocol's own port.
    void setTarget(const QHostAddress& address, quint16 port = 0);
    QHostAddress targetAddress() const { return m_address; }
    // Where universe `index` of the frame goes: E1.31 to the first universe's multicast group
    // sends each universe to its own group (239.255.hi.lo); any other target gets them all.
    QHostAddress destinationFor(std::size_t index) const;
    quint16 targetPort() const;
    // The frame's first E1.31 universe (1..63999) or Art-Net port-address (0..32767); the
    // others follow it. DDP has none.
    void setUniverse(std::uint16_t universe);
    std::uint16_t universe() const { return m_universe; }
    void setCid(const Cid& cid);
    // Where the cube goes in the channels (an invalid map is not taken).
    void setMap(const ChannelMap::Map& map);
    const ChannelMap::Map& map() const { return m_map; }
    // Universes (Art-Net port-addresses) each frame takes; 1 for DDP.
    std::size_t universeCount() const;

    // Lit LEDs go out as the map says (full level or the RGB colour), dark ones at zero, all
    // of the frame's universes at once. False (and errorText()) when a datagram could not be
    // sent.
    bool send(const LedFrame& leds);
    // The same, paced per universe (UniversePacer): what is due now goes out; ask again after
    // msUntilDue(), with the same frame or a newer one. A change of protocol, target, universe
    // or map sends every universe anew.
    bool offer(const LedFrame& leds, std::int64_t nowMs);
    std::optional<std::int64_t> msUntilDue(std::int64_t nowMs) const
    {
        return m_pacer.msUntilDue(nowMs);
    }
    // Packets per second per universe at most (UniversePacer::DefaultRate unless set).
    void setRate(int perSecond) { m_pacer.setRate(perSecond); }
    int rate() const { return m_pacer.rate(); }
    // E1.31 receivers drop a source at once when told so, instead of after their timeout:
    // three packets with "stream terminated" on every universe, as the standard asks. Other
    // protocols: nothing.
    void endStream();
    QString errorText() const { return m_error; }
    std::uint64_t sentCount() const { return m_sent; }
    // The port every packet leaves from, fixed for the sender's life, so our own receivers
    // can tell our output coming back (0 when no port could be had).
    quint16 localPort() const;

private:
    bool write(const std::vector<std::uint8_t>& packet, std::size_t index = 0);
    void fillChannels(const LedFrame& leds);
    bool sendUniverse(std::size_t index);
    void makeSources();
    Levels universeLevels(std::size_t index) const;

    Protocol m_protocol = Protocol::E131;
    QHostAddress m_address{QHostAddress::LocalHost};
    quint16 m_port = 0;
    std::uint16_t m_universe = E131FirstUniverse;
    Cid m_cid;
    ChannelMap::Map m_map;
    // One per universe: receivers keep each universe's sequence numbers apart. Universes the
    // map no longer takes keep theirs here, so a universe never starts its count again.
    std::vector<E131Source> m_e131;
    std::vector<ArtDmxSource> m_artnet;
    std::map<std::uint16_t, E131Source> m_e131Kept;
    std::map<std::uint16_t, ArtDmxSource> m_artnetKept;
    UniversePacer m_pacer;
    DdpSource m_ddp;
    std::vector<std::uint8_t> m_lastChannels;
    QUdpSocket* m_socket;
    QString m_error;
    std::uint64_t m_sent = 0;
};

} // namespace lightnet
