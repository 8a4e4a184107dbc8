#pragma once

// The bridge out: sends the cube as one packet of the chosen protocol to one address.
// 127.0.0.1 until the caller sets another; a broadcast is never chosen by us.

#include "ArtNet.h"
#include "Ddp.h"
#include "E131.h"
#include "Frames.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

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
    quint16 targetPort() const;
    // E1.31 universe (1..63999) or Art-Net port-address (0..32767); DDP has none.
    void setUniverse(std::uint16_t universe);
    std::uint16_t universe() const { return m_universe; }
    void setCid(const Cid& cid) { m_e131.setCid(cid); }

    // Lit LEDs go out at full level, dark ones at zero. False (and errorText()) when the
    // datagram could not be sent.
    bool send(const LedFrame& leds);
    // E1.31 receivers drop a source at once when told so, instead of after their timeout:
    // three packets with "stream terminated" as the standard asks. Other protocols: nothing.
    void endStream();
    QString errorText() const { return m_error; }
    std::uint64_t sentCount() const { return m_sent; }
    // The port every packet leaves from, fixed for the sender's life, so our own receivers
    // can tell our output coming back (0 when no port could be had).
    quint16 localPort() const;

private:
    bool write(const std::vector<std::uint8_t>& packet);

    Protocol m_protocol = Protocol::E131;
    QHostAddress m_address{QHostAddress::LocalHost};
    quint16 m_port = 0;
    std::uint16_t m_universe = E131FirstUniverse;
    E131Source m_e131;
    ArtDmxSource m_artnet{0};
    DdpSource m_ddp;
    Levels m_lastLevels{};
    QUdpSocket* m_socket;
    QString m_error;
    std::uint64_t m_sent = 0;
};

} // namespace lightnet
