// The network window with real UDP sockets on 127.0.0.1 and the substitute controller behind
// the cube link: frames in from the lighting network reach the cube, the 3D view goes out.
#include "Golden.h"
#include "LinkFixture.h"
#include "ShownPattern.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmNetwork.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QUdpSocket>

#include <QPushButton>

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <memory>

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// Everything on loopback, on ports the system picks.
NetworkPorts testPorts(quint16 sendPort = 0)
{
    NetworkPorts p;
    p.listenAddress = Loopback;
    p.e131 = p.artNet = p.ddp = 0;
    p.send = sendPort;
    return p;
}

golden::Bytes slotsFor(const CubeBuffer& cube, std::uint8_t lit = 255, std::uint8_t dark = 0)
{
    golden::Bytes levels(512);
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = cube[i] ? lit : dark;
    return levels;
}

// Frame number k of a flood: its bits in LEDs 0..15, and LED 511 so no frame is empty.
CubeBuffer numbered(unsigned k)
{
    CubeBuffer cube{};
    for (unsigned bit = 0; bit < 16; ++bit)
        cube[bit] = (k >> bit) & 1u;
    cube[511] = 1;
    return cube;
}
unsigned numberOf(const CubeBuffer& cube)
{
    unsigned k = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        k |= unsigned{cube[bit] != 0} << bit;
    return k;
}

class NetworkWindowTest : public LinkFixture
{
protected:
    AppWindows windows;
    TfrmLEDProject* w = nullptr;
    TfrmNetwork* net = nullptr;
    QUdpSocket out;

    void SetUp() override
    {
        LinkFixture::SetUp();
        QSettings(SettingsOrganization, SettingsApplication).clear();
        EditCube.fill(0);
        ViewCube.fill(0);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        net = windows.network.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        dialogs.clear(); // the 3D view's notice on a machine without OpenGL
        net->setPorts(testPorts());
        // A multicast join in a test stays on the loopback interface.
        net->ComboInterface->setCurrentIndex(net->ComboInterface->findData(QStringLiteral("lo")));
        ASSERT_EQ(net->settings().multicastInterface, "lo");
    }
    void TearDown() override
    {
        windows = AppWindows();
        LinkFixture::TearDown();
    }
    bool connectLink(const CubeSimProcess& sim)
    {
        LinkPort = sim.portText();
        w->MC1->trigger();
        return QTest::qWaitFor([] { return LinkConnected; }, 5000);
    }
    void sendTo(quint16 port, const golden::Bytes& packet)
    {
        out.writeDatagram(reinterpret_cast<const char*>(packet.data()),
                          static_cast<qint64>(packet.size()), Loopback, port);
    }
};

} // namespace

TEST_F(NetworkWindowTest, ReceivedFramesReachTheCubeFrameForFrame)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectLink(sim));
    net->SpinE131Universe->setValue(7);
    net->SpinArtNetUniverse->setValue(0x123);
    net->CheckBoxE131->click();
    net->CheckBoxArtNet->click();
    net->CheckBoxDdp->click();
    ASSERT_TRUE(net->e131Receiver().isListening());
    ASSERT_TRUE(net->artNetReceiver().isListening());
    ASSERT_TRUE(net->ddpReceiver().isListening());
    EXPECT_EQ(net->e131Receiver().joinedGroup(), QHostAddress("239.255.0.7"));
    const quint16 e131 = net->e131Receiver().localPort();
    const quint16 artNet = net->artNetReceiver().localPort();
    const quint16 ddp = net->ddpReceiver().localPort();

    // Each pattern's LEDs are spread over layers, rows and columns, so a wrong wire order
    // shows at the controller, which reports frames in editor order.
    enum Kind
    {
        E131,
        ArtNet,
        Ddp
    };
    struct Row
    {
        Kind kind;
        std::vector<int> lit;
        std::uint8_t litLevel;
    } table[] = {
        {E131, {0}, 255},         {E131, {7, 8, 63, 64, 511}, 128},
        {E131, {449, 100}, 200},  {ArtNet, {1, 70, 300}, 255},
        {Ddp, {510, 9, 72}, 255},
    };
    std::uint8_t sequence = 10;
    for (const Row& r : table) {
        CubeBuffer expected{};
        for (int i : r.lit)
            expected[static_cast<std::size_t>(i)] = 1;
        // Dark LEDs just below the threshold: only 128 and more is lit.
        const golden::Bytes levels = slotsFor(expected, r.litLevel, 127);
        const int before = sim.frameCount();
        if (r.kind == E131) {
            golden::E131Fields f;
            f.universe = 7;
            f.sequence = ++sequence;
            f.slotLevels = levels;
            sendTo(e131, golden::e131(f));
        } else if (r.kind == ArtNet) {
            sendTo(artNet, golden::artDmx(0x123, levels));
        } else {
            sendTo(ddp, golden::ddp(0x41, 1, 0, levels));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.frameCount() > before; }, 5000))
            << "row " << r.lit.front();
        EXPECT_EQ(sim.frameCount(), before + 1);
        EXPECT_EQ(sim.lastFrame(), expected);
        EXPECT_EQ(EditCube, expected);
        EXPECT_EQ(ViewCube, expected);
    }

    // Refused packets change nothing and are counted.
    golden::E131Fields other;
    other.universe = 8;
    other.sequence = ++sequence;
    golden::E131Fields preview;
    preview.universe = 7;
    preview.options = 0x80;
    preview.sequence = ++sequence;
    golden::E131Fields old;
    old.universe = 7;
    old.sequence = static_cast<std::uint8_t>(sequence - 5);
    golden::Bytes truncated = golden::e131(golden::E131Fields{});
    truncated.resize(100);
    const golden::Bytes refused[] = {golden::e131(other), golden::e131(preview), golden::e131(old),
                                     truncated, golden::Bytes(700, 0x41)};
    const int before = sim.frameCount();
    const CubeBuffer shown = EditCube;
    const auto ignoredBefore = net->e131Receiver().ignoredCount();
    for (const auto& packet : refused)
        sendTo(e131, packet);
    sendTo(artNet, golden::artDmx(0x124, golden::Bytes(512, 255)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return net->e131Receiver().ignoredCount() == ignoredBefore + std::size(refused); },
        5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return net->artNetReceiver().ignoredCount() == 1; }, 5000));
    settle(100);
    EXPECT_EQ(sim.frameCount(), before);
    EXPECT_EQ(EditCube, shown);

    net->Timer1Timer();
    EXPECT_TRUE(net->LabelE131Status->text().contains(" 127.0.0.1:"))
        << net->LabelE131Status->text().toStdString();
    EXPECT_TRUE(net->LabelE131Status->text().endsWith(
        QStringLiteral("%1 ignored").arg(ignoredBefore + std::size(refused))));
    EXPECT_TRUE(net->LabelMessage->isHidden());
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messageTexts().join("|").toStdString();
}

TEST_F(NetworkWindowTest, AFloodReachesTheCubeAsTheNewestFrameOnly)
{
    // A controller that answers late makes the link far slower than the flood.
    CubeSimProcess sim({"--delay", "3"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectLink(sim));
    net->CheckBoxE131->click();
    const quint16 port = net->e131Receiver().localPort();

    // 2000 frames a second for half a second, while the program's event loop runs. A tick
    // that comes late sends a few frames at once, never hundreds: a burst beyond the socket's
    // buffer would be dropped by the kernel, newest first, before the program sees it.
    constexpr unsigned Frames = 1000;
    unsigned sent = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        const auto due = std::min<qint64>({Frames, clock.elapsed() * 2 + 1, sent + 8});
        for (; sent < due; ++sent) {
            golden::E131Fields f;
            f.sequence = static_cast<std::uint8_t>(sent + 1);
            f.slotLevels = slotsFor(numbered(sent + 1));
            sendTo(port, golden::e131(f));
        }
    });
    // An event loop of its own: QTest's waits sleep between looks, which would thin the flood.
    QEventLoop loop;
    QObject::connect(&pump, &QTimer::timeout, &loop, [&] {
        if (sent == Frames)
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    pump.start(1);
    loop.exec();
    pump.stop();
    ASSERT_EQ(sent, Frames);
    ASSERT_TRUE(QTest::qWaitFor([&] { return numberOf(sim.lastFrame()) == Frames; }, 5000))
        << "the newest frame never reached the cube";
    settle(100);

    const int count = sim.frameCount();
    EXPECT_LT(count, static_cast<int>(Frames) / 2) << "the cube was sent a backlog";
    EXPECT_GT(net->framesSkipped(), 0u);
    unsigned previous = 0;
    for (int n = 1; n <= count; ++n) {
        const unsigned k = numberOf(sim.frame(n));
        ASSERT_GT(k, previous) << "frame " << n << " is older than the one before";
        previous = k;
    }
    EXPECT_EQ(previous, Frames);
}

TEST_F(NetworkWindowTest, SendsWhatTheViewShowsAndKeepsTheStreamAlive)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    net->setPorts(testPorts(receiver.localPort()));
    // Waits with the event loop running, so the window's timers go on.
    auto next = [&](int timeoutMs) -> QByteArray {
        if (!QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, timeoutMs))
            return {};
        return receiver.receiveDatagram().data();
    };
    auto drain = [&] {
        while (receiver.hasPendingDatagrams())
            receiver.receiveDatagram();
    };
    auto byte = [](const QByteArray& p, int at) { return static_cast<std::uint8_t>(p.at(at)); };

    struct Row
    {
        const char* protocol;
        int universe;
        int dataAt;
    } table[] = {{"E1.31", 9, 126}, {"Art-Net", 0x2a1, 18}, {"DDP", 0, 10}};
    bool first = true;
    for (const Row& r : table) {
        SCOPED_TRACE(r.protocol);
        ViewCube.fill(0);
        net->ComboSendProtocol->setCurrentIndex(net->ComboSendProtocol->findText(r.protocol));
        net->SpinSendUniverse->setValue(r.universe);
        if (first)
            net->CheckBoxSend->click();
        first = false;
        settle(60);
        drain();

        CubeBuffer pattern{};
        pattern[0] = 1;
        pattern[77] = 3; // the view treats any nonzero byte as lit
        pattern[511] = 1;
        ViewCube = pattern;
        ViewCubeChanged();
        QByteArray p;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                while (receiver.hasPendingDatagrams()) {
                    p = receiver.receiveDatagram().data();
                    if (p.size() > r.dataAt + 77 && byte(p, r.dataAt + 77) == 255)
                        return true;
                }
                return false;
            },
            3000))
            << "no packet with the changed view";
        ASSERT_EQ(p.size(), r.dataAt + 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(byte(p, r.dataAt + i), pattern[static_cast<std::size_t>(i)] ? 255 : 0) << i;
        if (std::string(r.protocol) == "E1.31") {
            EXPECT_EQ(p.mid(4, 12), QByteArray("ASC-E1.17\0\0\0", 12));
            EXPECT_EQ(p.mid(22, 16),
                      QByteArray(reinterpret_cast<const char*>(net->settings().cid.data()), 16));
            EXPECT_EQ(p.mid(44, 9), QByteArray("Vellmoor\0", 9));
            EXPECT_EQ(byte(p, 113) << 8 | byte(p, 114), r.universe);
        } else if (std::string(r.protocol) == "Art-Net") {
            EXPECT_EQ(p.left(8), QByteArray("Art-Net\0", 8));
            EXPECT_EQ(byte(p, 8) | byte(p, 9) << 8, 0x5000);
            EXPECT_EQ(byte(p, 14) | byte(p, 15) << 8, r.universe);
        } else {
            EXPECT_EQ(byte(p, 0) & 0xc1, 0x41) << "version 1 with PUSH";
            EXPECT_EQ(byte(p, 4) << 24 | byte(p, 5) << 16 | byte(p, 6) << 8 | byte(p, 7), 0);
        }
        // Nothing changes now; the stream must still go on.
        drain();
        const QByteArray again = next(3000);
        ASSERT_FALSE(again.isEmpty()) << "no keep-alive";
        EXPECT_EQ(again.mid(r.dataAt), p.mid(r.dataAt));
    }

    // A target that is no address: nothing goes out, and the send line gives the reason
    // instead of counting packets to the address before.
    net->EditSendTarget->setText("cube.local");
    emit net->EditSendTarget->editingFinished();
    settle(60);
    drain();
    EXPECT_TRUE(next(1500).isEmpty()) << "sent with a target that is no address";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return net->LabelSendStatus->text().contains("is not an IP address"); }, 1000))
        << net->LabelSendStatus->text().toStdString();
    EXPECT_FALSE(net->LabelSendStatus->text().contains("packets sent"));
    net->EditSendTarget->setText("127.0.0.1");
    emit net->EditSendTarget->editingFinished();
    ASSERT_FALSE(next(3000).isEmpty()) << "no packets after the target was mended";

    // Switching off ends an E1.31 stream with "stream terminated"; other protocols just stop.
    net->ComboSendProtocol->setCurrentIndex(net->ComboSendProtocol->findText("E1.31"));
    settle(60);
    drain();
    net->CheckBoxSend->click();
    QByteArray last;
    for (QByteArray p = next(500); !p.isEmpty(); p = next(200))
        last = p;
    ASSERT_EQ(last.size(), 126 + 512);
    EXPECT_EQ(byte(last, 112) & 0x40, 0x40);
    EXPECT_TRUE(next(1500).isEmpty()) << "still sending after Send was switched off";
}

TEST_F(NetworkWindowTest, APortInUseIsOneMessageAndTheRestWorks)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(Loopback, 0));
    NetworkPorts ports = testPorts();
    ports.e131 = holder.localPort();
    net->setPorts(ports);
    net->CheckBoxE131->click();
    net->CheckBoxDdp->click();
    EXPECT_FALSE(net->e131Receiver().isListening());
    ASSERT_TRUE(net->ddpReceiver().isListening());
    ASSERT_FALSE(net->LabelMessage->isHidden());
    const QString message = net->LabelMessage->text();
    EXPECT_TRUE(message.contains("already in use")) << message.toStdString();
    EXPECT_EQ(message.count('\n'), 0);
    EXPECT_EQ(net->LabelE131Status->text(), "off");
    EXPECT_TRUE(dialogs.messages.empty());

    CubeBuffer expected{};
    expected[300] = 1;
    sendTo(net->ddpReceiver().localPort(), golden::ddp(0x41, 1, 0, slotsFor(expected)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return EditCube == expected; }, 5000));
    EXPECT_EQ(ViewCube, expected);

    // Freed again: switching on retries and the message goes.
    holder.close();
    net->CheckBoxE131->click();
    net->CheckBoxE131->click();
    EXPECT_TRUE(net->e131Receiver().isListening());
    EXPECT_TRUE(net->LabelMessage->isHidden());
}

TEST_F(NetworkWindowTest, SettingsAreKeptForTheNextStart)
{
    EXPECT_EQ(net->EditSendTarget->text(), "127.0.0.1");
    EXPECT_EQ(net->SpinE131Universe->value(), 1);
    EXPECT_EQ(net->SpinArtNetUniverse->value(), 0);
    EXPECT_EQ(net->ComboSendProtocol->currentText(), "E1.31");
    EXPECT_EQ(net->windowTitle(), "Network");
    EXPECT_TRUE(w->NetworkAction->isEnabled());
    w->NetworkAction->trigger();
    EXPECT_TRUE(net->isVisible());
    net->close();
    EXPECT_FALSE(net->isVisible());
    EXPECT_TRUE(w->isVisible());

    net->SpinE131Universe->setValue(4321);
    net->SpinArtNetUniverse->setValue(32767);
    net->CheckBoxDdp->click();
    net->ComboSendProtocol->setCurrentIndex(net->ComboSendProtocol->findText("Art-Net"));
    net->SpinSendUniverse->setValue(77);
    // Send stays off: nothing goes to this address.
    net->EditSendTarget->setText("192.0.2.44");
    emit net->EditSendTarget->editingFinished();
    const lightnet::Cid cid = net->settings().cid;

    w->attachNetworkWindow(nullptr);
    windows.network.reset();
    TfrmNetwork again(*w, testPorts());
    EXPECT_EQ(again.SpinE131Universe->value(), 4321);
    EXPECT_EQ(again.SpinArtNetUniverse->value(), 32767);
    EXPECT_TRUE(again.CheckBoxDdp->isChecked());
    EXPECT_TRUE(again.ddpReceiver().isListening());
    EXPECT_FALSE(again.CheckBoxE131->isChecked());
    EXPECT_EQ(again.ComboInterface->currentData().toString(), "lo");
    EXPECT_EQ(again.ComboSendProtocol->currentText(), "Art-Net");
    EXPECT_EQ(again.SpinSendUniverse->value(), 77);
    EXPECT_EQ(again.EditSendTarget->text(), "192.0.2.44");
    EXPECT_FALSE(again.CheckBoxSend->isChecked());
    EXPECT_EQ(again.settings().cid, cid);
    EXPECT_EQ(again.sender().sentCount(), 0u);
}

TEST_F(NetworkWindowTest, APortAnotherProgramHeldIsTakenOnceItIsFree)
{
    net->RetryTimer->setInterval(50);
    struct Row
    {
        const char* name;
        QCheckBox* box;
        lightnet::LightReceiver& receiver;
        quint16 NetworkPorts::*port;
    } table[] = {
        {"E1.31", net->CheckBoxE131, net->e131Receiver(), &NetworkPorts::e131},
        {"Art-Net", net->CheckBoxArtNet, net->artNetReceiver(), &NetworkPorts::artNet},
        {"DDP", net->CheckBoxDdp, net->ddpReceiver(), &NetworkPorts::ddp},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        QUdpSocket holder;
        ASSERT_TRUE(holder.bind(Loopback, 0));
        NetworkPorts ports = testPorts();
        ports.*r.port = holder.localPort();
        net->setPorts(ports);
        r.box->click();
        ASSERT_FALSE(r.receiver.isListening());
        ASSERT_TRUE(net->LabelMessage->text().contains("already in use"))
            << net->LabelMessage->text().toStdString();
        // Tries while the port is still taken change nothing.
        settle(200);
        EXPECT_FALSE(r.receiver.isListening());
        EXPECT_FALSE(net->LabelMessage->isHidden());

        holder.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.receiver.isListening(); }, 5000))
            << "the receiver never took the freed port";
        EXPECT_EQ(r.receiver.localPort(), ports.*r.port);
        EXPECT_TRUE(QTest::qWaitFor([&] { return net->LabelMessage->isHidden(); }, 1000))
            << net->LabelMessage->text().toStdString();
        EXPECT_TRUE(r.box->isChecked());
        r.box->click();
    }

    // Unticked while the port was taken: it stays off when the port comes free.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(Loopback, 0));
    NetworkPorts ports = testPorts();
    ports.ddp = holder.localPort();
    net->setPorts(ports);
    net->CheckBoxDdp->click();
    ASSERT_FALSE(net->ddpReceiver().isListening());
    net->CheckBoxDdp->click();
    holder.close();
    settle(300);
    EXPECT_FALSE(net->ddpReceiver().isListening());
    EXPECT_TRUE(net->LabelMessage->isHidden());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(NetworkWindowTest, EveryCheckBoxActsOnAToggleThatIsNoClick)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    net->setPorts(testPorts(receiver.localPort()));
    // An assistive tool's "Toggle" action: the box changes state without a click.
    auto toggle = [](QCheckBox* box) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(a && a->actionInterface());
        ASSERT_TRUE(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    auto stored = [](const char* key) {
        return QSettings(SettingsOrganization, SettingsApplication)
            .value(QStringLiteral("network/%1").arg(QLatin1String(key)))
            .toBool();
    };
    int clicks = 0;
    struct Row
    {
        const char* key;
        QCheckBox* box;
        bool NetworkSettings::*setting;
        std::function<bool()> running;
    } table[] = {
        {"receiveE131", net->CheckBoxE131, &NetworkSettings::receiveE131,
         [&] { return net->e131Receiver().isListening(); }},
        {"receiveArtNet", net->CheckBoxArtNet, &NetworkSettings::receiveArtNet,
         [&] { return net->artNetReceiver().isListening(); }},
        {"receiveDdp", net->CheckBoxDdp, &NetworkSettings::receiveDdp,
         [&] { return net->ddpReceiver().isListening(); }},
        // A stream that runs sends; one that was ended last said "stream terminated".
        {"send", net->CheckBoxSend, &NetworkSettings::send,
         [&] {
             QByteArray last;
             (void)QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, 1500);
             while (receiver.hasPendingDatagrams())
                 last = receiver.receiveDatagram().data();
             return last.size() > 112 && (last.at(112) & 0x40) == 0;
         }},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.key);
        QObject::connect(r.box, &QCheckBox::clicked, [&] { ++clicks; });
        toggle(r.box);
        ASSERT_TRUE(r.box->isChecked());
        EXPECT_TRUE(r.running());
        EXPECT_TRUE(net->settings().*r.setting);
        EXPECT_TRUE(stored(r.key));
        toggle(r.box);
        ASSERT_FALSE(r.box->isChecked());
        EXPECT_FALSE(r.running());
        EXPECT_FALSE(net->settings().*r.setting);
        EXPECT_FALSE(stored(r.key));
        // The program's own setChecked is such a change too.
        r.box->setChecked(true);
        EXPECT_TRUE(r.running());
        r.box->setChecked(false);
        EXPECT_FALSE(r.running());
    }
    EXPECT_EQ(clicks, 0) << "the toggles were clicks after all";
}

TEST_F(NetworkWindowTest, RestoringTheSettingsAtStartStartsOnceAndWritesNothing)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    w->attachNetworkWindow(nullptr);
    windows.network.reset();
    QSettings s(SettingsOrganization, SettingsApplication);
    s.clear();
    s.beginGroup("network");
    for (const char* key : {"receiveE131", "receiveArtNet", "receiveDdp", "send"})
        s.setValue(key, true);
    s.setValue("multicastInterface", "lo");
    s.setValue("sendProtocol", "DDP");
    s.setValue("cid", lightnet::CidText(lightnet::NewCid()));
    // Read back as the default; written back only by a save.
    s.setValue("e131Universe", "unreadable");
    s.endGroup();
    s.sync();
    auto snapshot = [&] {
        s.sync();
        QStringList all;
        for (const QString& key : s.allKeys())
            all << key + '=' + s.value(key).toString();
        return all.join('\n').toStdString();
    };
    const std::string before = snapshot();

    TfrmNetwork again(*w, testPorts(receiver.localPort()));
    for (QCheckBox* box :
         {again.CheckBoxE131, again.CheckBoxArtNet, again.CheckBoxDdp, again.CheckBoxSend})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(again.e131Receiver().isListening());
    EXPECT_TRUE(again.artNetReceiver().isListening());
    EXPECT_TRUE(again.ddpReceiver().isListening());
    EXPECT_EQ(again.e131Receiver().joinedGroup(), QHostAddress("239.255.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, 3000));
    settle(100);
    // The first frame and at most its three repeats (a second start would add a frame at once).
    EXPECT_LE(again.sender().sentCount(), 1u + lightnet::UniversePacer::Repeats)
        << "the stream was started twice";
    EXPECT_EQ(snapshot(), before);
}

TEST_F(NetworkWindowTest, AChangeOfTargetUniverseOrProtocolSendsTheShownFrameAtOnce)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    net->setPorts(testPorts(receiver.localPort()));
    CubeBuffer pattern{};
    pattern[5] = pattern[130] = pattern[400] = 1;
    ViewCube = pattern;
    ViewCubeChanged();
    net->SpinSendUniverse->setValue(9);
    net->CheckBoxSend->click();
    auto u8 = [](const QByteArray& p, int at) { return static_cast<std::uint8_t>(p.at(at)); };
    auto carries = [&](const QByteArray& p, int dataAt) {
        if (p.size() != dataAt + 512)
            return false;
        for (int i = 0; i < 512; ++i)
            if (u8(p, dataAt + i) != (pattern[static_cast<std::size_t>(i)] ? 255 : 0))
                return false;
        return true;
    };
    // E1.31 with the universe and without "stream terminated", or Art-Net with the port-address.
    auto e131 = [&](int universe) {
        return [&, universe](const QByteArray& p) {
            return carries(p, 126) && (u8(p, 113) << 8 | u8(p, 114)) == universe &&
                   (u8(p, 112) & 0x40) == 0;
        };
    };
    auto artNet = [&](int portAddress) {
        return [&, portAddress](const QByteArray& p) {
            return carries(p, 18) && p.startsWith(QByteArray("Art-Net\0", 8)) &&
                   (u8(p, 14) | u8(p, 15) << 8) == portAddress;
        };
    };
    auto arrives = [&](int withinMs, const std::function<bool(const QByteArray&)>& wanted) {
        return QTest::qWaitFor(
            [&] {
                while (receiver.hasPendingDatagrams())
                    if (wanted(receiver.receiveDatagram().data()))
                        return true;
                return false;
            },
            withinMs);
    };
    ASSERT_TRUE(arrives(3000, e131(9)));

    struct Row
    {
        const char* change;
        std::function<void()> make;
        std::function<bool(const QByteArray&)> wanted;
    } table[] = {
        {"universe", [&] { net->SpinSendUniverse->setValue(10); }, e131(10)},
        {"protocol",
         [&] {
             net->ComboSendProtocol->setCurrentIndex(net->ComboSendProtocol->findText("Art-Net"));
         },
         artNet(10)},
        {"target",
         [&] {
             // Away to a target that is no address and back: only a change reaches the sender.
             net->EditSendTarget->setText("cube.local");
             emit net->EditSendTarget->editingFinished();
             net->EditSendTarget->setText("127.0.0.1");
             emit net->EditSendTarget->editingFinished();
         },
         artNet(10)},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.change);
        // Right after a keep-alive the next one is most of a second away, so what arrives
        // within the bound below was sent because of the change.
        while (receiver.hasPendingDatagrams())
            receiver.receiveDatagram();
        ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, 3000));
        receiver.receiveDatagram();
        r.make();
        EXPECT_TRUE(arrives(300, r.wanted)) << "the shown frame waited for the keep-alive";
    }
}

// Send and Receive of each protocol on one machine: what we send comes back to our own port and
// is refused as our own output, never shown; another program's packets still are, and the
// E1.31 line names the source in control.
TEST_F(NetworkWindowTest, OurOwnOutputIsNotTakenBack)
{
    // Fixed free ports, so the receivers keep theirs when setPorts() restarts them.
    auto freePort = [] {
        QUdpSocket probe;
        probe.bind(Loopback, 0);
        return probe.localPort();
    };
    NetworkPorts ports = testPorts();
    ports.e131 = freePort();
    ports.artNet = freePort();
    ports.ddp = freePort();
    net->setPorts(ports);
    net->CheckBoxE131->click();
    net->CheckBoxArtNet->click();
    net->CheckBoxDdp->click();
    CubeBuffer pattern{};
    pattern[3] = pattern[200] = pattern[511] = 1;
    ViewCube = pattern;
    ViewCubeChanged();

    struct Row
    {
        const char* protocol;
        lightnet::LightReceiver& receiver;
        quint16 port;
        int universe;
    } table[] = {{"E1.31", net->e131Receiver(), ports.e131, 1},
                 {"Art-Net", net->artNetReceiver(), ports.artNet, 0},
                 {"DDP", net->ddpReceiver(), ports.ddp, 0}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.protocol);
        ports.send = r.port;
        net->setPorts(ports);
        net->ComboSendProtocol->setCurrentIndex(net->ComboSendProtocol->findText(r.protocol));
        if (r.universe != 0)
            net->SpinSendUniverse->setValue(r.universe);
        if (!net->CheckBoxSend->isChecked())
            net->CheckBoxSend->click();
        ASSERT_TRUE(r.receiver.isListening());
        const auto ignoredBefore = r.receiver.ignoredCount();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return r.receiver.ignoredCount() >= ignoredBefore + 2; }, 5000))
            << "our packets never arrived";
        EXPECT_EQ(r.receiver.lastRefusal(), lightnet::Refusal::OwnPacket);
        EXPECT_EQ(r.receiver.takenCount(), 0u);
        EXPECT_EQ(EditCube, CubeBuffer{});
    }

    golden::E131Fields show;
    show.slotLevels = slotsFor(pattern);
    sendTo(ports.e131, golden::e131(show));
    ASSERT_TRUE(QTest::qWaitFor([&] { return EditCube == pattern; }, 5000));
    net->Timer1Timer();
    EXPECT_TRUE(net->LabelE131Status->text().contains(
        QStringLiteral("in control: \"Light Show\" at 127.0.0.1:%1 (priority 100)")
            .arg(out.localPort())))
        << net->LabelE131Status->text().toStdString();
}

// What a sender puts in its packets is shown, never laid out: a long name does not widen
// the window.
TEST_F(NetworkWindowTest, ALongSourceNameIsShownWithoutWideningTheWindow)
{
    net->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(net));
    net->CheckBoxE131->click();
    ASSERT_TRUE(net->e131Receiver().isListening());
    net->Timer1Timer();
    QCoreApplication::processEvents();
    const int width = net->width();

    std::uint8_t sequence = 1;
    const struct
    {
        const char* what;
        std::string name;
    } names[] = {
        {"one word", std::string(64, 'W')},
        {"words", "Main Stage Console " + std::string(45, 'x')},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        golden::E131Fields show;
        show.name = n.name;
        show.sequence = sequence++;
        show.slotLevels = slotsFor(CubeBuffer{});
        const auto taken = net->e131Receiver().takenCount();
        sendTo(net->e131Receiver().localPort(), golden::e131(show));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return net->e131Receiver().takenCount() > taken; }, 5000));
        net->Timer1Timer();
        QCoreApplication::processEvents();
        EXPECT_TRUE(net->LabelE131Status->text().contains(QString::fromStdString(n.name)))
            << net->LabelE131Status->text().toStdString();
        EXPECT_EQ(net->width(), width);
    }
}

// The channel map

namespace {

// Channels of an RGB map from channel 1: LED position p at channels 3p+1..3p+3, split into
// universes of 512.
struct RgbChannels
{
    std::array<golden::Bytes, 3> universe{golden::Bytes(512, 0), golden::Bytes(512, 0),
                                          golden::Bytes(512, 0)};
    void set(int position, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        const std::uint8_t rgb[] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            const int channel = position * 3 + c;
            universe[static_cast<std::size_t>(channel / 512)]
                    [static_cast<std::size_t>(channel % 512)] = rgb[c];
        }
    }
};

} // namespace

TEST_F(NetworkWindowTest, RgbNodesLightAtHalfLevelOfAnyChannelAndAreSentInTheChosenColour)
{
    net->ComboChannelsPerLed->setCurrentIndex(net->ComboChannelsPerLed->findData(3));
    ASSERT_EQ(net->settings().map.channelsPerLed, 3);
    EXPECT_EQ(net->e131Receiver().universeCount(), 3u);

    // Receiving: one LED per row, the default order (position = LED index). Position 170's
    // channels straddle universes 1 and 2.
    struct In
    {
        int position;
        std::uint8_t r, g, b;
        bool lit;
    } in[] = {{0, 128, 0, 0, true},       {1, 0, 128, 0, true},   {2, 0, 0, 128, true},
              {3, 127, 127, 127, false},  {170, 0, 0, 200, true}, {171, 127, 0, 0, false},
              {300, 255, 255, 255, true}, {511, 0, 255, 0, true}, {510, 1, 2, 3, false}};
    RgbChannels channels;
    CubeBuffer expected{};
    for (const In& i : in) {
        channels.set(i.position, i.r, i.g, i.b);
        expected[static_cast<std::size_t>(i.position)] = i.lit ? 1 : 0;
    }
    // Each protocol's three universes, out of order: E1.31 universes 1-3, Art-Net
    // port-addresses 0-2, DDP at byte offsets 0, 512 and 1024 with PUSH on the last sent.
    struct Protocol
    {
        const char* name;
        QCheckBox* box;
        lightnet::LightReceiver& receiver;
    } protocols[] = {{"E1.31", net->CheckBoxE131, net->e131Receiver()},
                     {"Art-Net", net->CheckBoxArtNet, net->artNetReceiver()},
                     {"DDP", net->CheckBoxDdp, net->ddpReceiver()}};
    std::uint8_t sequence = 0;
    for (const Protocol& p : protocols) {
        SCOPED_TRACE(p.name);
        w->showPattern(CubeBuffer{});
        p.box->click();
        const quint16 port = p.receiver.localPort();
        const unsigned order[] = {3, 1, 2};
        for (unsigned u : order) {
            const golden::Bytes& levels = channels.universe[u - 1];
            if (p.box == net->CheckBoxE131) {
                golden::E131Fields f;
                f.universe = u;
                f.sequence = ++sequence;
                f.slotLevels = levels;
                sendTo(port, golden::e131(f));
            } else if (p.box == net->CheckBoxArtNet) {
                sendTo(port, golden::artDmx(u - 1, levels));
            } else {
                const std::uint8_t push = u == order[2] ? 0x01 : 0x00;
                sendTo(port, golden::ddp(0x40 | push, 0, (u - 1) * 512, levels));
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return EditCube == expected; }, 5000));
        p.box->click();
    }

    // Sending: lit LEDs in the colour, dark ones 0,0,0, over three universes.
    net->CheckBoxE131->click();
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    net->setPorts(testPorts(receiver.localPort()));
    net->SpinSendUniverse->setValue(5);
    net->CheckBoxSend->click();
    CubeBuffer shown{};
    for (int lit : {0, 170, 511})
        shown[static_cast<std::size_t>(lit)] = 1;
    struct Out
    {
        int r, g, b;
    } colours[] = {{255, 255, 255}, {10, 20, 30}, {0, 128, 255}};
    for (const Out& c : colours) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        net->SpinRed->setValue(c.r);
        net->SpinGreen->setValue(c.g);
        net->SpinBlue->setValue(c.b);
        EXPECT_EQ(net->settings().map.colour,
                  (ChannelMap::Rgb{std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)}));
        settle(60);
        while (receiver.hasPendingDatagrams())
            receiver.receiveDatagram();
        ViewCube = shown;
        ViewCube[1] = 1; // a change, so it goes out at once
        ViewCubeChanged();
        ViewCube = shown;
        ViewCubeChanged();
        // The newest packet of each universe.
        std::map<int, QByteArray> last;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                while (receiver.hasPendingDatagrams()) {
                    const QByteArray p = receiver.receiveDatagram().data();
                    if (p.size() == 126 + 512)
                        last[std::uint8_t(p[113]) << 8 | std::uint8_t(p[114])] = p;
                }
                // LED 1 dark again in all three of its channels: the newest frame, which
                // the rate may hold back a little behind the one with LED 1 lit.
                return last.size() == 3 && std::uint8_t(last[5][126 + 3]) == 0 &&
                       std::uint8_t(last[5][126 + 4]) == 0 && std::uint8_t(last[5][126 + 5]) == 0;
            },
            3000));
        EXPECT_EQ(last.begin()->first, 5);
        EXPECT_EQ(last.rbegin()->first, 7);
        RgbChannels want;
        for (int lit : {0, 170, 511})
            want.set(lit, std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b));
        for (int u = 0; u < 3; ++u)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(std::uint8_t(last[5 + u][126 + i]),
                          want.universe[std::size_t(u)][std::size_t(i)])
                    << "universe " << 5 + u << " slot " << i;
    }
    net->Timer1Timer();
    EXPECT_TRUE(net->LabelSendStatus->text().endsWith("(universes 5-7)"))
        << net->LabelSendStatus->text().toStdString();
}

TEST_F(NetworkWindowTest, AThreeUniverseRgbStreamReachesTheCubeInTheMapsOrder)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectLink(sim));
    net->ComboMapPreset->setCurrentIndex(
        net->ComboMapPreset->findText("Vertical strings from front-bottom-left"));
    net->ComboChannelsPerLed->setCurrentIndex(net->ComboChannelsPerLed->findData(3));
    net->CheckBoxE131->click();
    const quint16 port = net->e131Receiver().localPort();

    // Positions along the data line and the LEDs they are, worked out by hand: strings run up
    // from the front-bottom-left corner, the next string comes down, layers go backwards.
    struct Frame
    {
        std::vector<std::pair<int, int>> lit; // position, LED index
        std::array<unsigned, 3> order;        // the universes as they are sent
        bool dropThird = false;               // universe 3 lost
    } frames[] = {
        {{{0, 56}, {1, 48}}, {1, 2, 3}},
        {{{8, 1}, {9, 9}, {400, 442}}, {3, 2, 1}},
        {{{7, 0}, {170, 149}}, {2, 3, 1}},
        {{{64, 127}, {511, 504}}, {2, 1, 3}},
        // Universe 3 does not come: the frame goes out 25 ms later with universe 3 as it was
        // (position 511 still lit).
        {{{63, 63}}, {1, 2, 3}, true},
    };
    std::uint8_t sequence = 0;
    RgbChannels previous;
    for (const Frame& f : frames) {
        RgbChannels channels;
        CubeBuffer expected{};
        for (const auto& [position, led] : f.lit) {
            channels.set(position, 0, 200, 0);
            expected[static_cast<std::size_t>(led)] = 1;
        }
        if (f.dropThird) {
            channels.universe[2] = previous.universe[2];
            expected[504] = 1;
        }
        const int before = sim.frameCount();
        for (unsigned u : f.order) {
            if (f.dropThird && u == 3)
                continue;
            golden::E131Fields e;
            e.universe = u;
            e.sequence = ++sequence;
            e.slotLevels = channels.universe[u - 1];
            sendTo(port, golden::e131(e));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.frameCount() > before; }, 5000));
        EXPECT_EQ(sim.lastFrame(), expected) << "frame lighting position " << f.lit[0].first;
        EXPECT_EQ(EditCube, expected);
        previous = channels;
    }
    net->Timer1Timer();
    EXPECT_TRUE(net->LabelE131Status->text().startsWith("universes 1-3: 5/5/4 packets, "))
        << net->LabelE131Status->text().toStdString();
}

TEST_F(NetworkWindowTest, IdentifyWalksTheChannelOrderAndStopsAtAnyEdit)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Loopback, 0));
    net->setPorts(testPorts(receiver.localPort()));
    net->ComboMapPreset->setCurrentIndex(
        net->ComboMapPreset->findText("Vertical strings from front-bottom-left"));
    net->CheckBoxSend->click();
    CubeBuffer pattern{};
    pattern[5] = pattern[300] = 1;
    w->showPattern(pattern);
    ASSERT_EQ(ViewCube, pattern);

    auto onlyLit = [](int led) {
        CubeBuffer c{};
        c[static_cast<std::size_t>(led)] = 1;
        return c;
    };
    // An assistive tool's "Toggle" starts it as a click does.
    net->ButtonIdentify->toggle();
    ASSERT_TRUE(net->identifyPosition().has_value());
    EXPECT_EQ(ViewCube, onlyLit(56));
    // The send shows it too: channel 1 is the first position.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (receiver.hasPendingDatagrams()) {
                const QByteArray p = receiver.receiveDatagram().data();
                if (p.size() == 126 + 512 && std::uint8_t(p[126]) == 255 &&
                    std::count(p.begin() + 126, p.end(), char(0)) == 511)
                    return true;
            }
            return false;
        },
        2000));
    // Four LEDs a second, in channel order.
    const int steps[] = {48, 40, 32};
    for (int led : steps) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewCube == onlyLit(led); },
                                    TfrmNetwork::IdentifyStepMs * 3))
            << led;
    }
    EXPECT_EQ(EditCube, pattern) << "Identify must not touch the editor's pattern";

    struct Stop
    {
        const char* what;
        std::function<void()> act;
        CubeBuffer restored;
    } stops[] = {
        {"an edit in the main window", [&] { w->ButtonLEDOn->click(); }, {}},
        {"a change of the map", [&] { net->SpinStartChannel->setValue(2); }, {}},
        {"closing the window",
         [&] {
             net->show();
             net->close();
         },
         {}},
        {"the button", [&] { net->ButtonIdentify->toggle(); }, {}},
    };
    for (Stop& s : stops) {
        SCOPED_TRACE(s.what);
        if (!net->identifyPosition())
            net->ButtonIdentify->toggle();
        ASSERT_TRUE(net->identifyPosition().has_value());
        const CubeBuffer underneath = EditCube;
        s.act();
        EXPECT_FALSE(net->identifyPosition().has_value());
        EXPECT_FALSE(net->ButtonIdentify->isChecked());
        EXPECT_FALSE(net->IdentifyTimer->isActive());
        EXPECT_FALSE(w->previewing());
        // What the editor holds is shown again: the edit's result, or the pattern as it was.
        EXPECT_EQ(ViewCube, EditCube);
        if (std::string(s.what) != "an edit in the main window") {
            EXPECT_EQ(EditCube, underneath);
        }
        settle(TfrmNetwork::IdentifyStepMs + 50);
        EXPECT_EQ(ViewCube, EditCube) << "a step after the stop";
    }

    // Another passing show (the effects' preview) keeps the cube: Identify says so instead.
    CubeBuffer preview{};
    preview[100] = 1;
    ASSERT_TRUE(w->showPreviewFrame(preview));
    net->ButtonIdentify->toggle();
    EXPECT_FALSE(net->identifyPosition().has_value());
    EXPECT_FALSE(net->ButtonIdentify->isChecked());
    EXPECT_EQ(ViewCube, preview);
    EXPECT_TRUE(net->LabelMessage->text().contains("Identify: a preview is showing"))
        << net->LabelMessage->text().toStdString();
    w->endPreview();
}

TEST_F(NetworkWindowTest, TheMapIsKeptForTheNextStartAndShownInWords)
{
    EXPECT_EQ(net->ComboMapPreset->currentText(), "Vellmoor order");
    EXPECT_EQ(net->LabelMapWords->text().toStdString(), ChannelMap::Map{}.words());
    EXPECT_FALSE(net->SpinRed->isEnabled());

    net->SpinStartChannel->setValue(100);
    net->ComboChannelsPerLed->setCurrentIndex(net->ComboChannelsPerLed->findData(3));
    EXPECT_TRUE(net->SpinRed->isEnabled());
    net->ComboCorner->setCurrentIndex(net->ComboCorner->findText("back-top-right"));
    net->ComboOrder->setCurrentIndex(net->ComboOrder->findText("z fastest, then y, then x"));
    net->ComboZigZag->setCurrentIndex(net->ComboZigZag->findText("on the middle axis"));
    net->SpinGreen->setValue(7);
    EXPECT_EQ(net->ComboMapPreset->currentText(), "Own order");
    ChannelMap::Map want;
    want.startChannel = 100;
    want.channelsPerLed = 3;
    want.corner = ChannelMap::Back | ChannelMap::Top | ChannelMap::Right;
    want.order = {ChannelMap::Axis::Z, ChannelMap::Axis::Y, ChannelMap::Axis::X};
    want.zigZag = ChannelMap::ZigZag::Middle;
    want.colour = {255, 7, 255};
    EXPECT_EQ(net->settings().map, want);
    EXPECT_EQ(net->LabelMapWords->text().toStdString(), want.words());
    // 99 channels before the cube's 1536 end in the fourth universe.
    EXPECT_EQ(net->e131Receiver().universeCount(), 4u);
    EXPECT_EQ(net->sender().universeCount(), 4u);

    w->attachNetworkWindow(nullptr);
    windows.network.reset();
    {
        TfrmNetwork again(*w, testPorts());
        EXPECT_EQ(again.settings().map, want);
        EXPECT_EQ(again.SpinStartChannel->value(), 100);
        EXPECT_EQ(again.ComboChannelsPerLed->currentData().toInt(), 3);
        EXPECT_EQ(again.ComboCorner->currentText(), "back-top-right");
        EXPECT_EQ(again.ComboOrder->currentText(), "z fastest, then y, then x");
        EXPECT_EQ(again.ComboZigZag->currentText(), "on the middle axis");
        EXPECT_EQ(again.SpinGreen->value(), 7);
        EXPECT_EQ(again.ComboMapPreset->currentText(), "Own order");
        EXPECT_EQ(again.LabelMapWords->text().toStdString(), want.words());
        EXPECT_EQ(again.e131Receiver().universeCount(), 4u);

        // A preset is an order: start channel, RGB and colour stay.
        again.ComboMapPreset->setCurrentIndex(
            again.ComboMapPreset->findText("Horizontal layers from back-bottom-right"));
        const auto& preset =
            ChannelMap::presets()[std::size_t(again.ComboMapPreset->currentIndex())];
        EXPECT_EQ(preset.name, "Horizontal layers from back-bottom-right");
        ChannelMap::Map layered = preset.map;
        layered.startChannel = 100;
        layered.channelsPerLed = 3;
        layered.colour = want.colour;
        EXPECT_EQ(again.settings().map, layered);
        EXPECT_EQ(again.ComboCorner->currentText(), "back-bottom-right");
        EXPECT_EQ(again.ComboZigZag->currentText(), "on both");
    }
    TfrmNetwork third(*w, testPorts());
    EXPECT_EQ(third.ComboMapPreset->currentText(), "Horizontal layers from back-bottom-right");
}

// The status lines are refreshed four times a second while the window is shown; hidden, the
// timer rests, and showing the window brings the lines up to date at once.
TEST_F(NetworkWindowTest, TheStatusTimerRunsOnlyWhileTheWindowIsShown)
{
    ASSERT_TRUE(net->isHidden());
    EXPECT_FALSE(net->Timer1->isActive());
    net->CheckBoxE131->click();
    ASSERT_TRUE(net->e131Receiver().isListening());
    const QString before = net->LabelE131Status->text();
    ASSERT_FALSE(before.contains("127.0.0.1")) << before.toStdString();

    sendTo(net->e131Receiver().localPort(), golden::e131({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return net->e131Receiver().takenCount() == 1; }, 5000));
    settle(600);
    EXPECT_EQ(net->LabelE131Status->text(), before) << "refreshed while nobody could see it";

    net->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(net));
    EXPECT_TRUE(net->Timer1->isActive());
    EXPECT_TRUE(net->LabelE131Status->text().contains(" at 127.0.0.1:"))
        << net->LabelE131Status->text().toStdString();

    // Closing the window only hides it; the timer rests again, and runs again when shown.
    net->close();
    EXPECT_TRUE(net->isHidden());
    EXPECT_FALSE(net->Timer1->isActive());
    net->show();
    EXPECT_TRUE(net->Timer1->isActive());
    net->hide();
    EXPECT_FALSE(net->Timer1->isActive());
}

// An RGB map needs three universes; from the last two universes (port-addresses) on it would
// be cut off: only part of the cube would be received or sent. The map is refused as a whole,
// with a message in the window's error line (and the send line), until it fits again.
TEST_F(NetworkWindowTest, AMapPastTheLastUniverseIsRefusedWithAMessage)
{
    QUdpSocket target;
    ASSERT_TRUE(target.bind(Loopback, 0));
    net->setPorts(testPorts(target.localPort()));
    const auto channelsPerLed = [&](int n) {
        net->ComboChannelsPerLed->setCurrentIndex(net->ComboChannelsPerLed->findData(n));
    };
    const golden::Bytes full(512, 255);

    struct ReceiveRow
    {
        const char* what;
        QCheckBox* box;
        QSpinBox* first;
        int universe;
        lightnet::LightReceiver& receiver;
        std::function<golden::Bytes(std::uint8_t sequence)> packet;
        const char* message;
    } receive[] = {
        {"E1.31", net->CheckBoxE131, net->SpinE131Universe, 63999, net->e131Receiver(),
         [&](std::uint8_t sequence) {
             golden::E131Fields f;
             f.universe = 63999;
             f.sequence = sequence;
             f.slotLevels = full;
             return golden::e131(f);
         },
         "E1.31: the channel map needs universes 63999-64001, past the last universe, 63999."},
        {"Art-Net", net->CheckBoxArtNet, net->SpinArtNetUniverse, 32766, net->artNetReceiver(),
         [&](std::uint8_t sequence) { return golden::artDmx(32766, full, sequence); },
         "Art-Net: the channel map needs port-addresses 32766-32768, past the last "
         "port-address, 32767."},
    };
    for (const ReceiveRow& r : receive) {
        SCOPED_TRACE(r.what);
        EditCube.fill(0);
        channelsPerLed(3);
        r.first->setValue(r.universe);
        r.box->click();
        ASSERT_TRUE(r.receiver.isListening());
        EXPECT_FALSE(net->LabelMessage->isHidden());
        EXPECT_TRUE(net->LabelMessage->text().contains(r.message))
            << net->LabelMessage->text().toStdString();
        // The first universe arrives, and lights nothing.
        const auto taken = r.receiver.takenCount();
        sendTo(r.receiver.localPort(), r.packet(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.receiver.takenCount() > taken; }, 5000));
        settle(100);
        EXPECT_EQ(EditCube, CubeBuffer{}) << "a map cut off at the last universe was received";

        // One channel per LED fits in the last universe: the message goes, frames come.
        channelsPerLed(1);
        EXPECT_FALSE(net->LabelMessage->text().contains(r.message));
        sendTo(r.receiver.localPort(), r.packet(2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return EditCube[0] == 1 && EditCube[511] == 1; }, 5000));
        r.box->click();
    }
    EXPECT_TRUE(net->LabelMessage->isHidden()) << net->LabelMessage->text().toStdString();

    struct SendRow
    {
        const char* protocol;
        int universe;
        const char* message;
    } send[] = {
        {"E1.31", 63998,
         "E1.31: the channel map needs universes 63998-64000, past the last universe, 63999."},
        {"Art-Net", 32766,
         "Art-Net: the channel map needs port-addresses 32766-32768, past the last "
         "port-address, 32767."},
    };
    ViewCube.fill(1);
    for (const SendRow& r : send) {
        SCOPED_TRACE(r.protocol);
        channelsPerLed(3);
        net->ComboSendProtocol->setCurrentIndex(net->ComboSendProtocol->findText(r.protocol));
        net->SpinSendUniverse->setValue(r.universe);
        if (!net->CheckBoxSend->isChecked())
            net->CheckBoxSend->click();
        while (target.hasPendingDatagrams())
            target.receiveDatagram();
        EXPECT_EQ(net->LabelSendStatus->text(), r.message);
        EXPECT_TRUE(net->LabelMessage->text().contains(r.message))
            << net->LabelMessage->text().toStdString();
        EXPECT_FALSE(QTest::qWaitFor([&] { return target.hasPendingDatagrams(); }, 600))
            << "a map cut off at the last universe was sent";

        channelsPerLed(1);
        EXPECT_TRUE(net->LabelMessage->isHidden()) << net->LabelMessage->text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return target.hasPendingDatagrams(); }, 3000))
            << "nothing sent once the map fits";
    }
}
