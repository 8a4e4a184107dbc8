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

#include <functional>
#include <memory>
#include <random>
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
