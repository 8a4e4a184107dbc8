// The substitute controller as a real process taking frames from the lighting network:
// Vellmoor's own sender on one side, the controller's frame dumps on the other. Everything
// goes to 127.0.0.1.
#include "Golden.h"
#include "LightSender.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace lightnet;

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

class Controller
{
public:
    explicit Controller(const QStringList& options)
    {
        m_process.setProgram(QStringLiteral(VELLMOOR_CUBESIM_PATH));
        m_process.setArguments(QStringList{"--port", "0", "--quiet", "--dump", m_dump.path(),
                                           "--e131-port", "0", "--artnet-port", "0", "--ddp-port",
                                           "0"} +
                               options);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray out;
        const QRegularExpression receiving("receiving (\\S+) on [^\\n]*:(\\d+)\\n");
        while (!out.contains("listening on") && m_process.waitForReadyRead(5000))
            out += m_process.readAllStandardOutput();
        m_ready = out.contains("listening on");
        for (auto it = receiving.globalMatch(QString::fromLatin1(out)); it.hasNext();) {
            const auto match = it.next();
            m_ports[match.captured(1)] = static_cast<quint16>(match.captured(2).toUInt());
        }
    }
    ~Controller()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool ready() const { return m_ready && m_process.state() == QProcess::Running; }
    quint16 port(const QString& protocol) const
    {
        const auto found = m_ports.find(protocol);
        return found == m_ports.end() ? 0 : found->second;
    }
    int frameCount() const
    {
        return static_cast<int>(
            QDir(m_dump.path()).entryList({"frame-*.ledp"}, QDir::Files).size());
    }
    LedFrame frame(int number) const
    {
        QFile file(m_dump.path() + QStringLiteral("/frame-%1.ledp").arg(number, 6, 10, QChar('0')));
        LedFrame leds{};
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (bytes.size() == static_cast<qsizetype>(leds.size()))
                std::copy(bytes.begin(), bytes.end(), leds.begin());
        }
        return leds;
    }
    // Dumps are written before the next datagram is read; waiting for the file to be whole
    // covers the moment between open and write.
    bool waitForFrames(int count) const
    {
        const QDeadlineTimer deadline(10000);
        while (frameCount() < count || frame(count) == LedFrame{}) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

private:
    QTemporaryDir m_dump;
    QProcess m_process;
    std::map<QString, quint16> m_ports;
    bool m_ready = false;
};

LedFrame randomFrame(std::mt19937& random)
{
    LedFrame f{};
    for (auto& led : f)
        led = static_cast<std::uint8_t>(random() & 1);
    f[0] = 1; // never all dark, so a whole dump file is told from one being written
    return f;
}

} // namespace

TEST(CubesimReceive, FramesFromEachProtocolInOrder)
{
    Controller sim({"--receive", "e131,artnet,ddp", "--universe", "3"});
    ASSERT_TRUE(sim.ready());
    const std::pair<Protocol, QString> protocols[] = {
        {Protocol::E131, "E1.31"}, {Protocol::ArtNet, "Art-Net"}, {Protocol::Ddp, "DDP"}};
    std::mt19937 random(3);
    std::vector<LedFrame> sent;
    for (const auto& [protocol, name] : protocols) {
        ASSERT_NE(sim.port(name), 0) << name.toStdString();
        LightSender sender;
        sender.setProtocol(protocol);
        sender.setUniverse(3);
        sender.setTarget(Loopback, sim.port(name));
        for (int n = 0; n < 5; ++n) {
            sent.push_back(randomFrame(random));
            ASSERT_TRUE(sender.send(sent.back()));
            // One at a time, so the order of the dumps is the order of sending.
            ASSERT_TRUE(sim.waitForFrames(static_cast<int>(sent.size()))) << name.toStdString();
        }
        // Another universe is not shown (DDP has none).
        if (protocol != Protocol::Ddp) {
            sender.setUniverse(4);
            sender.send(randomFrame(random));
        }
    }
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sim.frame(static_cast<int>(i + 1)), sent[i]) << "frame " << i + 1;
    EXPECT_EQ(sim.frameCount(), static_cast<int>(sent.size()));
}

TEST(CubesimReceive, AnswersArtPoll)
{
    Controller node({"--receive", "artnet", "--universe", "18"});
    ASSERT_TRUE(node.ready());
    QUdpSocket controller;
    ASSERT_TRUE(controller.bind(Loopback, 0));
    const golden::Bytes poll = golden::artPoll();
    controller.writeDatagram(reinterpret_cast<const char*>(poll.data()),
                             static_cast<qint64>(poll.size()), Loopback, node.port("Art-Net"));
    const QDeadlineTimer deadline(10000);
    while (!controller.hasPendingDatagrams() && !deadline.hasExpired())
        controller.waitForReadyRead(100);
    ASSERT_TRUE(controller.hasPendingDatagrams());
    const QByteArray reply = controller.receiveDatagram().data();
    ASSERT_EQ(reply.size(), 239);
    EXPECT_EQ(reply.left(8), QByteArray("Art-Net\0", 8));
    EXPECT_EQ(static_cast<std::uint8_t>(reply[9]), 0x21);
    EXPECT_EQ(reply.mid(10, 4), QByteArray("\x7f\0\0\x01", 4)) << "the address it is reached on";
    EXPECT_EQ(static_cast<std::uint8_t>(reply[19]), 1) << "SubSwitch of port-address 18";
    EXPECT_EQ(static_cast<std::uint8_t>(reply[190]), 2) << "SwOut of port-address 18";
}
