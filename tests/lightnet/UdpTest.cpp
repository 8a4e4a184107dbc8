// Sender and receivers through real UDP sockets. Everything goes to 127.0.0.1; the only
// multicast group is joined on the loopback interface and nothing is sent to it.
#include "ArtPollReplyCheck.h"
#include "FrameMailbox.h"
#include "Golden.h"
#include "LightReceiver.h"
#include "LightSender.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace lightnet;

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// Runs the event loop until `done`; the deadline only stops a broken test from hanging.
bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

LedFrame randomFrame(std::mt19937& random)
{
    LedFrame f{};
    for (auto& led : f)
        led = static_cast<std::uint8_t>(random() & 1);
    return f;
}

LedFrame numbered(int n)
{
    LedFrame f{};
    for (int bit = 0; bit < 16; ++bit)
        f[static_cast<std::size_t>(bit)] = (n >> bit) & 1;
    f[511] = 1;
    return f;
}

void sendRaw(const golden::Bytes& bytes, quint16 port)
{
    QUdpSocket socket;
    socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qint64>(bytes.size()), Loopback, port);
}

struct Bridge
{
    Protocol protocol;
    std::function<std::unique_ptr<LightReceiver>(std::uint16_t universe)> make;
};

std::unique_ptr<LightReceiver> makeE131(std::uint16_t universe)
{
    auto r = std::make_unique<E131Receiver>();
    r->setUniverse(universe);
    r->setMulticast(false);
    return r;
}
std::unique_ptr<LightReceiver> makeArtNet(std::uint16_t portAddress)
{
    auto r = std::make_unique<ArtNetReceiver>();
    r->setPortAddress(portAddress);
    return r;
}
std::unique_ptr<LightReceiver> makeDdp(std::uint16_t)
{
    return std::make_unique<DdpReceiver>();
}

class Bridges : public testing::TestWithParam<Bridge>
{
};

} // namespace

TEST_P(Bridges, OurSenderToOurReceiverFrameForFrame)
{
    const Bridge& b = GetParam();
    auto receiver = b.make(7);
    ASSERT_TRUE(receiver->start(0, Loopback)) << receiver->errorText().toStdString();
    std::vector<LedFrame> received;
    QObject::connect(receiver.get(), &LightReceiver::frameReceived,
                     [&](const LedFrame& leds) { received.push_back(leds); });

    Cid cid{};
    cid[0] = 0x5a;
    LightSender sender(cid);
    sender.setProtocol(b.protocol);
    sender.setTarget(Loopback, receiver->localPort());
    sender.setUniverse(7);

    std::mt19937 random(12);
    std::vector<LedFrame> sent;
    for (int n = 0; n < 20; ++n) {
        sent.push_back(randomFrame(random));
        ASSERT_TRUE(sender.send(sent.back())) << sender.errorText().toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return received.size() == sent.size(); }));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(receiver->ignoredCount(), 0u);
    EXPECT_TRUE(receiver->lastSender().startsWith("127.0.0.1:"))
        << receiver->lastSender().toStdString();

    // What must be dropped is counted and dropped, and the next good frame still arrives.
    const golden::Bytes junk[] = {golden::Bytes{1, 2, 3}, golden::Bytes(2000, 0x41),
                                  golden::Bytes(600, 0)};
    for (const auto& bytes : junk)
        sendRaw(bytes, receiver->localPort());
    sender.send(sent.front());
    ASSERT_TRUE(waitFor([&] { return received.size() == sent.size() + 1; }));
    EXPECT_EQ(received.back(), sent.front());
    EXPECT_EQ(receiver->ignoredCount(), 3u);
    EXPECT_EQ(receiver->takenCount(), sent.size() + 1);
}

// Send and Receive of one protocol on this machine: our own output is refused as such, as the
// network window sets it up (our CID for E1.31, our sending socket for Art-Net and DDP), and
// another sender on this machine is still taken.
TEST_P(Bridges, OurOwnOutputIsNotTakenBack)
{
    const Bridge& b = GetParam();
    auto receiver = b.make(7);
    ASSERT_TRUE(receiver->start(0, Loopback));
    int frames = 0;
    QObject::connect(receiver.get(), &LightReceiver::frameReceived, [&] { ++frames; });
    Cid ownCid{};
    ownCid[0] = 0x0a;
    LightSender own(ownCid);
    ASSERT_NE(own.localPort(), 0);
    if (auto* e131 = dynamic_cast<E131Receiver*>(receiver.get()))
        e131->setOwnCid(ownCid);
    else
        receiver->setOwnSendPort(own.localPort());
    Cid otherCid{};
    otherCid[0] = 0x0b;
    LightSender other(otherCid);
    for (LightSender* s : {&own, &other}) {
        s->setProtocol(b.protocol);
        s->setTarget(Loopback, receiver->localPort());
        s->setUniverse(7);
    }

    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(own.send(numbered(n)));
    ASSERT_TRUE(waitFor([&] { return receiver->ignoredCount() == 3; }));
    EXPECT_EQ(receiver->lastRefusal(), Refusal::OwnPacket);
    EXPECT_EQ(receiver->takenCount(), 0u);
    ASSERT_TRUE(other.send(numbered(4)));
    ASSERT_TRUE(waitFor([&] { return frames == 1; }));
    EXPECT_EQ(receiver->ignoredCount(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Udp, Bridges,
    testing::Values(Bridge{Protocol::E131, makeE131}, Bridge{Protocol::ArtNet, makeArtNet},
                    Bridge{Protocol::Ddp, makeDdp}),
    [](const auto& info) {
        return ProtocolName(info.param.protocol).remove('.').remove('-').toStdString();
    });

TEST(Udp, OtherUniversesAreIgnored)
{
    for (const bool artnet : {false, true}) {
        auto receiver = artnet ? makeArtNet(7) : makeE131(7);
        ASSERT_TRUE(receiver->start(0, Loopback));
        LightSender sender;
        sender.setProtocol(artnet ? Protocol::ArtNet : Protocol::E131);
        sender.setTarget(Loopback, receiver->localPort());
        sender.setUniverse(8);
        sender.send(numbered(1));
        ASSERT_TRUE(waitFor([&] { return receiver->ignoredCount() == 1; }));
        EXPECT_EQ(receiver->lastRefusal(), Refusal::WrongUniverse);
        EXPECT_EQ(receiver->takenCount(), 0u);
    }
}

TEST(Udp, E131JoinsItsGroupOnTheChosenInterface)
{
    const QNetworkInterface loopback = QNetworkInterface::interfaceFromName("lo");
    ASSERT_TRUE(loopback.isValid());
    E131Receiver receiver;
    receiver.setUniverse(300);
    receiver.setMulticast(true, loopback);
    ASSERT_TRUE(receiver.start(0)) << receiver.errorText().toStdString();
    EXPECT_EQ(receiver.joinedGroup(), QHostAddress("239.255.1.44"))
        << receiver.errorText().toStdString();
    receiver.setUniverse(2);
    EXPECT_EQ(receiver.joinedGroup(), QHostAddress("239.255.0.2"));

    // Unicast arrives as well.
    LightSender sender;
    sender.setTarget(Loopback, receiver.localPort());
    sender.setUniverse(2);
    int frames = 0;
    QObject::connect(&receiver, &LightReceiver::frameReceived, [&] { ++frames; });
    sender.send(numbered(5));
    ASSERT_TRUE(waitFor([&] { return frames == 1; }));
    EXPECT_EQ(receiver.lastSourceName(), "Vellmoor");

    // A goodbye ends the stream without a frame.
    QString ended;
    QObject::connect(&receiver, &E131Receiver::streamEnded,
                     [&](const QString& name) { ended = name; });
    sender.endStream();
    ASSERT_TRUE(waitFor([&] { return receiver.takenCount() == 4; }));
    EXPECT_EQ(ended, "Vellmoor");
    EXPECT_EQ(frames, 1);
}

// A show program restarted after a pause longer than the standard's 2.5 s begins again at
// sequence 0; none of its packets may be refused as old. The receiver's clock is the test's.
TEST(Udp, E131SourceBackAfterThePauseIsTaken)
{
    E131Receiver receiver;
    receiver.setMulticast(false);
    std::int64_t now = 100000;
    receiver.setClock([&] { return now; });
    ASSERT_TRUE(receiver.start(0, Loopback));
    int frames = 0;
    QObject::connect(&receiver, &LightReceiver::frameReceived, [&] { ++frames; });
    Cid cid{};
    cid[0] = 0x3c;
    {
        LightSender show(cid);
        show.setTarget(Loopback, receiver.localPort());
        for (int n = 0; n < 15; ++n)
            show.send(numbered(n));
        ASSERT_TRUE(waitFor([&] { return frames == 15; }));
    }
    now += 2500;
    LightSender restarted(cid);
    restarted.setTarget(Loopback, receiver.localPort());
    for (int n = 0; n < 12; ++n)
        restarted.send(numbered(n));
    EXPECT_TRUE(waitFor([&] { return frames == 27; }))
        << frames - 15 << " of 12 taken after the pause; last refusal "
        << RefusalText(receiver.lastRefusal());
    EXPECT_EQ(receiver.ignoredCount(), 0u);
}

// Two consoles on one universe: the one of higher priority is shown and named with its
// address; when it ends its stream the other takes over, and after 2.5 s of silence nobody
// is named.
TEST(Udp, E131NamesTheSourceInControl)
{
    E131Receiver receiver;
    receiver.setMulticast(false);
    std::int64_t now = 0;
    receiver.setClock([&] { return now; });
    ASSERT_TRUE(receiver.start(0, Loopback));
    std::vector<LedFrame> frames;
    QObject::connect(&receiver, &LightReceiver::frameReceived,
                     [&](const LedFrame& leds) { frames.push_back(leds); });
    struct Console
    {
        golden::E131Fields fields;
        QUdpSocket socket;
    } main, backup;
    main.fields.name = "Main Console";
    main.fields.cidFirst = 0x10;
    main.fields.priority = 150;
    backup.fields.name = "Backup";
    backup.fields.cidFirst = 0x40;
    backup.fields.priority = 100;
    auto send = [&](Console& c, int n, std::uint8_t options = 0) {
        ++c.fields.sequence;
        c.fields.options = options;
        const LedFrame leds = numbered(n);
        c.fields.slotLevels.assign(leds.begin(), leds.end());
        for (auto& level : c.fields.slotLevels)
            level = level ? 255 : 0;
        const golden::Bytes bytes = golden::e131(c.fields);
        c.socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qint64>(bytes.size()), Loopback, receiver.localPort());
        // One at a time, so the order of arrival is the order of sending.
        const std::uint64_t before = receiver.takenCount() + receiver.ignoredCount();
        return waitFor([&] { return receiver.takenCount() + receiver.ignoredCount() > before; });
    };
    for (Console* c : {&main, &backup})
        ASSERT_TRUE(c->socket.bind(Loopback, 0));
    const QString mainAddress = QStringLiteral("127.0.0.1:%1").arg(main.socket.localPort());
    const QString backupAddress = QStringLiteral("127.0.0.1:%1").arg(backup.socket.localPort());

    ASSERT_TRUE(send(backup, 1));
    ASSERT_TRUE(send(main, 2));
    ASSERT_TRUE(send(backup, 3));
    ASSERT_TRUE(send(main, 4));
    EXPECT_EQ(frames, (std::vector<LedFrame>{numbered(1), numbered(2), numbered(4)}));
    EXPECT_EQ(receiver.lastRefusal(), Refusal::LowerPriority);
    auto control = receiver.sourceInControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->name, "Main Console");
    EXPECT_EQ(control->address, mainAddress);
    EXPECT_EQ(control->priority, 150);

    ASSERT_TRUE(send(main, 5, E131StreamTerminated));
    EXPECT_FALSE(receiver.sourceInControl());
    now += 100;
    ASSERT_TRUE(send(backup, 6));
    EXPECT_EQ(frames.back(), numbered(6));
    control = receiver.sourceInControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->name, "Backup");
    EXPECT_EQ(control->address, backupAddress);
    now += 2500;
    EXPECT_FALSE(receiver.sourceInControl());
}

TEST(Udp, APortInUseGivesOneClearMessage)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(Loopback, 0));
    const quint16 taken = holder.localPort();
    DdpReceiver receiver;
    int changes = 0;
    QObject::connect(&receiver, &LightReceiver::statusChanged, [&] { ++changes; });
    EXPECT_FALSE(receiver.start(taken, Loopback));
    EXPECT_FALSE(receiver.isListening());
    EXPECT_EQ(receiver.errorText(),
              QString("DDP: UDP port %1 is already in use by another program.").arg(taken));
    EXPECT_EQ(changes, 1);

    // The rest keeps working: another port, and the message is gone.
    EXPECT_TRUE(receiver.start(0, Loopback));
    EXPECT_TRUE(receiver.errorText().isEmpty());
}

TEST(Udp, ArtPollIsAnsweredWhereItCameFrom)
{
    ArtNetReceiver receiver;
    receiver.setPortAddress(0x0105);
    ASSERT_TRUE(receiver.start(0, Loopback));
    QUdpSocket controller;
    ASSERT_TRUE(controller.bind(Loopback, 0));

    // A poll for other port-addresses is not answered; the plain one after it is.
    for (const golden::Bytes& poll : {golden::artPoll(true, 0x0100, 0x0000), golden::artPoll()})
        controller.writeDatagram(reinterpret_cast<const char*>(poll.data()),
                                 static_cast<qint64>(poll.size()), Loopback, receiver.localPort());
    ASSERT_TRUE(waitFor([&] { return controller.hasPendingDatagrams(); }));
    const QNetworkDatagram reply = controller.receiveDatagram();
    EXPECT_EQ(reply.senderPort(), receiver.localPort());
    const QByteArray data = reply.data();
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    ExpectWellFormedArtPollReply(bytes, 0x0105, {127, 0, 0, 1});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[108])).substr(0, 13),
              "#0001 [0001] ")
        << "first reply; the targeted poll got none";
    EXPECT_EQ(receiver.pollsAnswered(), 1u);
}

// A controller reads GoodOutput to see which nodes get data: set once an ArtDmx for our
// port-address came in, not for another one's, and cleared 4 s after the last. The receiver's
// clock is the test's.
TEST(Udp, PollReplySaysDataIsArrivingUntilFourSecondsAfterTheLastArtDmx)
{
    ArtNetReceiver receiver;
    receiver.setPortAddress(0x0105);
    std::int64_t now = 100000;
    receiver.setClock([&] { return now; });
    ASSERT_TRUE(receiver.start(0, Loopback));
    QUdpSocket controller;
    ASSERT_TRUE(controller.bind(Loopback, 0));
    auto send = [&](const golden::Bytes& packet) {
        controller.writeDatagram(reinterpret_cast<const char*>(packet.data()),
                                 static_cast<qint64>(packet.size()), Loopback,
                                 receiver.localPort());
    };
    auto arriving = [&]() -> std::optional<bool> {
        send(golden::artPoll());
        if (!waitFor([&] { return controller.hasPendingDatagrams(); }))
            return std::nullopt;
        const QByteArray reply = controller.receiveDatagram().data();
        if (reply.size() <= 182)
            return std::nullopt;
        return (static_cast<std::uint8_t>(reply[182]) & 0x80) != 0;
    };
    auto dmx = [&](unsigned portAddress) {
        // Read when it was taken or, another node's, set aside.
        const auto seen = [&] { return receiver.takenCount() + receiver.ignoredCount(); };
        const std::uint64_t before = seen();
        send(golden::artDmx(portAddress, golden::Bytes(512, 200)));
        return waitFor([&] { return seen() > before; });
    };

    EXPECT_EQ(arriving(), false) << "nothing has come yet";
    ASSERT_TRUE(dmx(0x0106)); // another node's port-address
    EXPECT_EQ(arriving(), false) << "another port-address's data is not ours";
    ASSERT_TRUE(dmx(0x0105));
    EXPECT_EQ(arriving(), true);
    now += 3999;
    EXPECT_EQ(arriving(), true) << "within 4 s of the last ArtDmx";
    now += 1;
    EXPECT_EQ(arriving(), false) << "4 s after the last ArtDmx";
    ASSERT_TRUE(dmx(0x0105));
    EXPECT_EQ(arriving(), true) << "data again";
}

TEST(Udp, AFloodLeavesOnlyTheNewestFrameWaiting)
{
    E131Receiver receiver;
    receiver.setMulticast(false);
    ASSERT_TRUE(receiver.start(0, Loopback));
    FrameMailbox mailbox;
    QObject::connect(&receiver, &LightReceiver::frameReceived,
                     [&](const LedFrame& leds) { mailbox.put(leds); });
    LightSender sender;
    sender.setTarget(Loopback, receiver.localPort());

    // 2000 frames in bursts; the consumer looks once after each burst has arrived.
    constexpr int Bursts = 100;
    constexpr int PerBurst = 20;
    int sent = 0;
    for (int burst = 0; burst < Bursts; ++burst) {
        for (int i = 0; i < PerBurst; ++i)
            ASSERT_TRUE(sender.send(numbered(++sent)));
        ASSERT_TRUE(waitFor([&] { return receiver.takenCount() == std::uint64_t(sent); }))
            << "burst " << burst << ": " << receiver.takenCount() << " of " << sent;
        const auto frame = mailbox.take();
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, numbered(sent)) << "burst " << burst;
        EXPECT_FALSE(mailbox.take());
    }
    EXPECT_EQ(mailbox.replaced(), std::uint64_t(Bursts * (PerBurst - 1)));
}

// Another program floods us for five seconds while our event loop runs; afterwards packets at
// a walking pace must still arrive, the last one included. Packets the kernel drops while the
// flood lasts are fine; a receiver that stops reading for good is not.
TEST(Udp, AFloodNeverSilencesTheReceiver)
{
    for (const Protocol protocol : {Protocol::E131, Protocol::ArtNet}) {
        SCOPED_TRACE(ProtocolName(protocol).toStdString());
        auto receiver = protocol == Protocol::E131 ? makeE131(1) : makeArtNet(1);
        std::int64_t now = 0;
        receiver->setClock([&] { return now; });
        ASSERT_TRUE(receiver->start(0, Loopback));
        const quint16 port = receiver->localPort();
        LedFrame last{};
        std::uint64_t frames = 0;
        QObject::connect(receiver.get(), &LightReceiver::frameReceived, [&](const LedFrame& leds) {
            last = leds;
            ++frames;
        });

        // The flood comes from a thread of its own, as from another program: 2000 packets a
        // second in steps of a millisecond, whatever our event loop is doing.
        constexpr int FloodMs = 5000;
        constexpr int PerMs = 2;
        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            Cid cid{};
            cid[0] = 0xf1;
            LightSender sender(cid);
            sender.setProtocol(protocol);
            sender.setTarget(Loopback, port);
            sender.setUniverse(1);
            auto next = std::chrono::steady_clock::now();
            for (int ms = 0; ms < FloodMs; ++ms) {
                for (int i = 0; i < PerMs; ++i)
                    sender.send(numbered(1000 + ms % 1000));
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
            flooding = false;
        });
        waitFor([&] { return !flooding; });
        flood.join();
        EXPECT_GT(frames, std::uint64_t(FloodMs / 10)) << "hardly anything of the flood arrived";

        // What the socket still holds of the flood is read first (the kernel adds nothing once
        // the flood's thread has ended).
        for (std::uint64_t read = 0; read != receiver->takenCount() + receiver->ignoredCount();) {
            read = receiver->takenCount() + receiver->ignoredCount();
            const QDeadlineTimer turn(100);
            waitFor([&] { return turn.hasExpired(); });
        }
        // Then one packet every 50 ms from another source: every one of them arrives. An E1.31
        // source of the same priority waits until the flood's source has timed out.
        now += E131Intake::SourceTimeoutMs;
        Cid cid{};
        cid[0] = 0x51;
        LightSender slow(cid);
        slow.setProtocol(protocol);
        slow.setTarget(Loopback, port);
        slow.setUniverse(1);
        for (int n = 1; n <= 5; ++n) {
            ASSERT_TRUE(slow.send(numbered(n)));
            ASSERT_TRUE(waitFor([&] { return last == numbered(n); }))
                << "packet " << n << " after the flood never arrived; " << receiver->takenCount()
                << " taken in all; last refusal " << RefusalText(receiver->lastRefusal());
            const QDeadlineTimer pause(50);
            waitFor([&] { return pause.hasExpired(); });
        }
    }
}

TEST(Udp, CidKeptAsText)
{
    const Cid cid = NewCid();
    EXPECT_NE(cid, Cid{});
    EXPECT_NE(NewCid(), cid);
    const QString text = CidText(cid);
    EXPECT_EQ(text.size(), 36) << text.toStdString();
    EXPECT_EQ(CidFromText(text), cid);
    EXPECT_EQ(CidFromText("{" + text + "}"), cid);
    for (const char* bad : {"", "vellmoor", "00000000-0000-0000-0000-000000000000"})
        EXPECT_FALSE(CidFromText(bad)) << bad;
}

namespace {

// Every datagram waiting on `socket`.
std::vector<QByteArray> drain(QUdpSocket& socket, std::size_t expected)
{
    std::vector<QByteArray> out;
    waitFor([&] {
        while (socket.hasPendingDatagrams())
            out.push_back(socket.receiveDatagram().data());
        return out.size() >= expected;
    });
    return out;
}

} // namespace

TEST(LightSender, AChangeOfTheMapNeverRestartsAUniversesSequence)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(Loopback, 0));
    for (const Protocol protocol : {Protocol::E131, Protocol::ArtNet}) {
        SCOPED_TRACE(ProtocolName(protocol).toStdString());
        LightSender sender;
        sender.setProtocol(protocol);
        sender.setTarget(Loopback, peer.localPort());
        sender.setUniverse(1);
        ChannelMap::Map rgb;
        rgb.channelsPerLed = 3;
        ChannelMap::Map red = rgb;
        red.colour = {255, 0, 0};
        // Three universes, the colour changed, one universe, three again.
        std::size_t packets = 0;
        for (const ChannelMap::Map& map : {rgb, rgb, red, red, ChannelMap::Map{}, rgb}) {
            sender.setMap(map);
            ASSERT_TRUE(sender.send(numbered(3)));
            packets += sender.universeCount();
        }
        std::map<int, std::vector<int>> sequences; // by universe
        for (const QByteArray& bytes : drain(peer, packets)) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
            const auto size = static_cast<std::size_t>(bytes.size());
            if (protocol == Protocol::E131) {
                E131Packet p;
                ASSERT_EQ(ParseE131(data, size, p), Refusal::None);
                sequences[p.universe].push_back(p.sequence);
            } else {
                ArtDmx p;
                ASSERT_EQ(ParseArtDmx(data, size, p), Refusal::None);
                sequences[p.portAddress].push_back(p.sequence);
            }
        }
        ASSERT_EQ(sequences.size(), 3u);
        EXPECT_EQ(sequences.begin()->second.size(), 6u);
        for (const auto& [universe, numbers] : sequences)
            for (std::size_t i = 1; i < numbers.size(); ++i)
                EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "universe " << universe;
    }
}

TEST(LightSender, PacedSendingKeepsToTheRateAndSendsOnlyWhatIsDue)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(Loopback, 0));
    LightSender sender;
    sender.setTarget(Loopback, peer.localPort());
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    sender.setMap(rgb);
    const std::int64_t period = UniversePacer().periodMs();
    ASSERT_TRUE(sender.offer(numbered(1), 0));
    EXPECT_EQ(sender.sentCount(), 3u);
    // A change inside the period waits; the newest goes out when it is over.
    sender.offer(numbered(2), 5);
    sender.offer(numbered(3), 10);
    EXPECT_EQ(sender.sentCount(), 3u);
    EXPECT_EQ(sender.msUntilDue(10), period - 10);
    sender.offer(numbered(3), period);
    // All three: the first universe with LED 1 now lit, the others' first repeat.
    EXPECT_EQ(sender.sentCount(), 6u);
    const auto datagrams = drain(peer, 6);
    ASSERT_EQ(datagrams.size(), 6u);
    E131Packet last;
    ASSERT_EQ(ParseE131(reinterpret_cast<const std::uint8_t*>(datagrams[3].constData()),
                        static_cast<std::size_t>(datagrams[3].size()), last),
              Refusal::None);
    EXPECT_EQ(last.slotLevels[0], 255) << "numbered(3): LED 0 lit";
    EXPECT_EQ(last.slotLevels[3], 255) << "numbered(3): LED 1 lit";
}

TEST(LightSender, DdpLabelsRgbOutputAsRgb)
{
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(Loopback, 0));
    LightSender sender;
    sender.setProtocol(Protocol::Ddp);
    sender.setTarget(Loopback, peer.localPort());
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    for (const auto& [map, type] :
         {std::pair{ChannelMap::Map{}, DdpGreyscale8}, std::pair{rgb, DdpRgb8}}) {
        sender.setMap(map);
        const std::uint64_t before = sender.sentCount();
        ASSERT_TRUE(sender.send(numbered(1)));
        for (const QByteArray& bytes : drain(peer, sender.sentCount() - before)) {
            DdpPacket p;
            ASSERT_EQ(ParseDdp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()), p),
                      Refusal::None);
            EXPECT_EQ(p.dataType, type);
        }
    }
}

TEST(LightSender, EachUniverseGoesToItsOwnGroupOnlyWhenTheTargetIsTheFirstUniversesGroup)
{
    // Only destinations are asked for here: nothing is sent to a multicast address.
    LightSender sender;
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3;
    sender.setMap(rgb);
    sender.setUniverse(255);
    sender.setTarget(QHostAddress("239.255.0.255"));
    EXPECT_EQ(sender.destinationFor(0), QHostAddress("239.255.0.255"));
    EXPECT_EQ(sender.destinationFor(1), QHostAddress("239.255.1.0"));
    EXPECT_EQ(sender.destinationFor(2), QHostAddress("239.255.1.1"));
    // Another group, a unicast target or another protocol: every universe to the target.
    for (const char* target : {"239.255.0.1", "127.0.0.1"}) {
        sender.setTarget(QHostAddress(target));
        for (std::size_t u = 0; u < 3; ++u)
            EXPECT_EQ(sender.destinationFor(u), QHostAddress(target)) << target;
    }
    sender.setTarget(QHostAddress("239.255.0.255"));
    sender.setProtocol(Protocol::ArtNet);
    EXPECT_EQ(sender.destinationFor(2), QHostAddress("239.255.0.255"));

    // On a unicast target all three universes arrive there.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(Loopback, 0));
    sender.setProtocol(Protocol::E131);
    sender.setTarget(Loopback, peer.localPort());
    ASSERT_TRUE(sender.send(numbered(2)));
    std::set<int> universes;
    for (const QByteArray& bytes : drain(peer, 3)) {
        E131Packet p;
        ASSERT_EQ(ParseE131(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size()), p),
                  Refusal::None);
        universes.insert(p.universe);
    }
    EXPECT_EQ(universes, (std::set<int>{255, 256, 257}));
}

// A receiver switched off while a frame was half in, and on again: what arrives afterwards
// makes frames of its own. Before the switch the first universe of a frame (DDP: its first
// bytes) came, all lit; after it the rest comes, dark. A frame that still held the lit part
// would be one the sender never sent.
TEST(Udp, AReceiverSwitchedOffAndOnNeverEmitsAFrameHalfInBeforeTheSwitch)
{
    ChannelMap::Map rgb;
    rgb.channelsPerLed = 3; // three universes, 1536 DDP bytes
    const golden::Bytes lit(512, 255);
    const golden::Bytes dark(512, 0);
    struct Row
    {
        Protocol protocol;
        // The packets of the frame's part `part` (0..2) with these levels.
        std::function<golden::Bytes(int part, const golden::Bytes& levels, std::uint8_t n)> packet;
    } rows[] = {
        {Protocol::E131,
         [](int part, const golden::Bytes& levels, std::uint8_t n) {
             golden::E131Fields f;
             f.universe = static_cast<unsigned>(1 + part);
             f.sequence = n;
             f.slotLevels = levels;
             return golden::e131(f);
         }},
        {Protocol::ArtNet,
         [](int part, const golden::Bytes& levels, std::uint8_t n) {
             return golden::artDmx(static_cast<unsigned>(1 + part), levels, n);
         }},
        // DDP in the usual 1440-byte pieces: the first before the switch, the rest (with PUSH)
        // after it.
        {Protocol::Ddp,
         [](int part, const golden::Bytes& levels, std::uint8_t n) {
             const std::size_t at = part == 0 ? 0 : 1440;
             const std::size_t length = part == 0 ? 1440 : 96;
             return golden::ddp(part == 0 ? 0x40 : 0x41, n, at,
                                golden::Bytes(length, levels.empty() ? 0 : levels[0]));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ProtocolName(r.protocol).toStdString());
        auto receiver = r.protocol == Protocol::E131     ? makeE131(1)
                        : r.protocol == Protocol::ArtNet ? makeArtNet(1)
                                                         : makeDdp(1);
        std::int64_t now = 1000;
        receiver->setClock([&] { return now; });
        receiver->setMap(rgb);
        ASSERT_TRUE(receiver->start(0, Loopback));
        const quint16 port = receiver->localPort();
        std::vector<LedFrame> frames;
        QObject::connect(receiver.get(), &LightReceiver::frameReceived,
                         [&](const LedFrame& leds) { frames.push_back(leds); });
        std::uint8_t n = 0;
        auto send = [&](int part, const golden::Bytes& levels) {
            const std::uint64_t before = receiver->takenCount();
            sendRaw(r.packet(part, levels, ++n), port);
            return waitFor([&] { return receiver->takenCount() > before; });
        };
        const int parts = r.protocol == Protocol::Ddp ? 2 : 3;

        // A whole dark frame first, so every part has come before.
        for (int part = 0; part < parts; ++part)
            ASSERT_TRUE(send(part, dark));
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0], LedFrame{});

        ASSERT_TRUE(send(0, lit));
        ASSERT_EQ(frames.size(), 1u) << "the lit part alone made a frame";
        receiver->stop();
        ASSERT_TRUE(receiver->start(port, Loopback)) << receiver->errorText().toStdString();

        for (int part = 1; part < parts; ++part)
            ASSERT_TRUE(send(part, dark));
        // Past any wait for a missing universe, on the receiver's clock.
        now += 100;
        ASSERT_TRUE(waitFor([&] { return frames.size() > 1; })) << "nothing after the switch";
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], LedFrame{})
                << "frame " << i << " holds levels from before the switch";
    }
}
