// The substitute controller's virtual cube: with --view it opens its window on the X server
// and goes on serving the link and the lighting network from the window's event loop;
// without it the controller needs no display at all. Everything goes to 127.0.0.1.
#include "Golden.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

struct Started
{
    QByteArray out;
    int tcpPort = 0;
    quint16 ddpPort = 0;
};

Started startAndRead(QProcess& p, const QByteArray& lastLine)
{
    Started s;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    if (!p.waitForStarted(5000))
        return s;
    while (!s.out.contains(lastLine) && p.waitForReadyRead(10000))
        s.out += p.readAllStandardOutput();
    const auto tcp = QRegularExpression("listening on [^\\n]*:(\\d+)\\n").match(s.out);
    const auto ddp = QRegularExpression("receiving DDP on [^\\n]*:(\\d+)\\n").match(s.out);
    s.tcpPort = tcp.hasMatch() ? tcp.captured(1).toInt() : 0;
    s.ddpPort = ddp.hasMatch() ? static_cast<quint16>(ddp.captured(1).toUInt()) : 0;
    return s;
}

int dumped(const QTemporaryDir& dir)
{
    return static_cast<int>(QDir(dir.path()).entryList({"frame-*.ledp"}, QDir::Files).size());
}

} // namespace

TEST(CubesimView, TheWindowServesTheLinkAndTheNetwork)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
    QTemporaryDir dump;
    QProcess sim;
    sim.setProgram(QStringLiteral(VELLMOOR_CUBESIM_PATH));
    sim.setArguments({"--port", "0", "--quiet", "--dump", dump.path(), "--receive", "ddp",
                      "--ddp-port", "0", "--view"});
    const Started s = startAndRead(sim, "showing Vellmoor virtual cube");
    ASSERT_TRUE(s.out.contains("showing Vellmoor virtual cube")) << s.out.toStdString();
    ASSERT_GT(s.tcpPort, 0);
    ASSERT_GT(s.ddpPort, 0);

    // A frame from the network, then one over the link, both while the window runs.
    QUdpSocket udp;
    const golden::Bytes packet = golden::ddp(0x41, 1, 0, golden::Bytes(512, 255));
    udp.writeDatagram(reinterpret_cast<const char*>(packet.data()),
                      static_cast<qint64>(packet.size()), QHostAddress::LocalHost, s.ddpPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dumped(dump) == 1; }, 5000));

    QTcpSocket link;
    link.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(s.tcpPort));
    ASSERT_TRUE(link.waitForConnected(5000));
    link.write("set_led " + QByteArray(512, '0'));
    ASSERT_TRUE(link.waitForReadyRead(5000));
    EXPECT_TRUE(link.readAll().contains("update_ok"));
    EXPECT_EQ(dumped(dump), 2);
    EXPECT_EQ(sim.state(), QProcess::Running) << sim.readAllStandardError().toStdString();
    sim.kill();
    sim.waitForFinished(5000);
}

TEST(CubesimView, WithoutViewNoDisplayIsNeeded)
{
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    sim.setProcessEnvironment(env);
    sim.setProgram(QStringLiteral(VELLMOOR_CUBESIM_PATH));
    sim.setArguments({"--port", "0", "--quiet"});
    const Started s = startAndRead(sim, "listening on");
    EXPECT_GT(s.tcpPort, 0) << s.out.toStdString() << sim.readAllStandardError().toStdString();
    EXPECT_EQ(sim.state(), QProcess::Running);
    sim.kill();
    sim.waitForFinished(5000);
}
