/*
 * Runs the cube link's global functions against a simulated controller over a loopback TCP
 * connection. A command test starts the simulator with options that shape its answers, connects
 * through the fixture, sends a frame or query, and then compares the result with what the
 * simulator received and with the messages the dialogs recorded. The LinkLife tests follow the
 * link object itself through init, connect, disconnect, close and failure. Link state lives in
 * globals such as LinkBusy, LinkConnected and ReplyPollLimit, so a test changes a limit just
 * before the commands it is meant for. A socket error inside a command comes back as AppError,
 * while one outside a command arrives as a recorded message.
 */
#include "LinkFixture.h"

#include "AppError.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// The tests compare these texts whole, so rewording a message in the link means changing it here
// too.
const QString NotConnectedSetLed = "Can not execute function 'set_led' -> Connection is down!";
const QString NotConnectedGetXyz = "Can not execute function 'get_xyz' -> Connection is down!";
const QString NotConnectedVersion = "Can not execute function 'get_version' -> Connection is down!";
// Holds the version without its line end; the untrimmed check adds the newline itself.
const QString SimVersion = "Vellmoor cubesim 1.0 - substitute controller";

// Exactly one entry is 1, so a frame that comes back shifted or with its axes swapped cannot
// compare equal.
WireFrame singleLed(int position)
{
    WireFrame frame{};
    frame.at(position) = 1;
    return frame;
}

} // namespace

using LinkCommands = LinkFixture;

// Each frame makes a round trip: the simulator's last frame is turned back into wire order and
// compared with the one sent.
TEST_F(LinkCommands, FramesAndQueriesAgainstTheController)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));

    // With index 64a + 8b + c these are both ends and steps along different axes: 9 is (0,1,1),
    // 448 is (7,0,0) and 511 is (7,7,7).
    for (int position : {0, 1, 9, 448, 511}) {
        EXPECT_TRUE(SendCube(singleLed(position))) << position;
        EXPECT_EQ(BuildWireFrame(sim.lastFrame()), singleLed(position)) << position;
    }
    // One frame for each of the five sends; a repeated send would raise the count.
    EXPECT_EQ(sim.frameCount(), 5);
    EXPECT_FALSE(LinkBusy);

    EXPECT_EQ(QueryCubeSize(), "8x8x8");
    EXPECT_EQ(QueryVersion(), SimVersion);
    // With nothing trimmed, the newline that ends the controller's reply stays in the result.
    ReplyTrimCount = 0;
    EXPECT_EQ(QueryCubeSize(), "8x8x8\n");
    EXPECT_EQ(QueryVersion(), SimVersion + "\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

// A command that took the first piece for the whole reply would fail both checks, so it has to
// keep polling and joining pieces.
TEST_F(LinkCommands, AReplySplitAcrossPollsIsGathered)
{
    CubeSimProcess sim({"--split", "5"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    // Gives the second piece time to arrive: 200 polls of 16 ms are about 3.2 s, against about 160
    // ms for ten.
    ReplyPollLimit = 200;
    // "update_ok\n" arrives as "updat" and "e_ok\n", "set_xyz 8 8 8\n" as "set_xyz" and the rest.
    EXPECT_TRUE(SendCube(singleLed(3)));
    EXPECT_EQ(QueryCubeSize(), "8x8x8");
}

// The poll limit is left alone on purpose. At 16 ms a poll, a 40 ms answer comes around the third
// poll, well inside ten.
TEST_F(LinkCommands, ASlowBoardIsHeard)
{
    // Small network controllers take tens of milliseconds to answer.
    CubeSimProcess sim({"--delay", "40"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    EXPECT_EQ(QueryCubeSize(), "8x8x8");
    EXPECT_TRUE(SendCube(singleLed(5)));
    EXPECT_EQ(QueryVersion(), SimVersion);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A command has to drop whatever waits unread before it listens for its own answer; otherwise each
// reply would be credited to the command after it.
TEST_F(LinkCommands, ALateReplyIsNotTakenByTheNextCommand)
{
    // 400 ms is far beyond the 160 ms or so that ten polls last, so each command up to the raised
    // limit gives up first.
    CubeSimProcess sim({"--delay", "400"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    // Until the reply the command has given up on is waiting unread in the socket.
    auto lateReplyArrived = [] {
        return QTest::qWaitFor([] { return CubeLink->Socket->bytesAvailable() > 0; }, 5000);
    };

    // Ten polls of 16 ms each give up long before the reply: a poll loop that waited on
    // would take the size reply instead. (How long the polls take is the machine's business.)
    EXPECT_EQ(QueryCubeSize(), "/TimeOut");
    // Makes the order certain: the stale size reply is already in the socket when the version
    // query starts.
    ASSERT_TRUE(lateReplyArrived());
    EXPECT_EQ(QueryVersion(), "/TimeOut") << "took the late size reply as the version";

    ASSERT_TRUE(lateReplyArrived());
    // Two frames in a row are the hard case, because the stale acknowledgement reads exactly like
    // the one awaited and only discarding it tells them apart.
    EXPECT_FALSE(SendCube(singleLed(1)));
    ASSERT_TRUE(lateReplyArrived());
    EXPECT_FALSE(SendCube(singleLed(2))) << "took the previous frame's acknowledgement";

    ASSERT_TRUE(lateReplyArrived());
    // About 1.6 s of polling now outlasts the 400 ms delay, so the real answers are heard,
    // provided the stale acknowledgement is dropped first.
    ReplyPollLimit = 100;
    EXPECT_EQ(QueryVersion(), SimVersion) << "took a late acknowledgement as the version";
    EXPECT_TRUE(SendCube(singleLed(4)));
    EXPECT_TRUE(dialogs.messages.empty());
}

// Silence is an ordinary result, not an error: the command reports it by its return value, frees
// the busy flag and leaves the connection up.
TEST_F(LinkCommands, NoReplyTimesOutWithoutAMessage)
{
    CubeSimProcess sim({"--no-reply"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    EXPECT_FALSE(SendCube(singleLed(0)));
    EXPECT_EQ(QueryCubeSize(), "/TimeOut");
    EXPECT_EQ(QueryVersion(), "/TimeOut");
    // Even with no polls allowed, the query must come back with the timeout text and not an empty
    // reply.
    ReplyPollLimit = 0;
    EXPECT_EQ(QueryVersion(), "/TimeOut");
    EXPECT_FALSE(LinkBusy);
    EXPECT_TRUE(LinkConnected);
    EXPECT_TRUE(dialogs.messages.empty());
    // The simulator reads in its own time, so it gets a moment before its frames are counted.
    // Queries do not count as frames.
    settle();
    EXPECT_EQ(sim.frameCount(), 1) << "the frame was sent all the same";
}

// The two refusals differ: without a connection each command leaves a message and a
// "/NoConnection" text, while during another command it returns silently with an empty result.
TEST_F(LinkCommands, RefusedWhenNotConnectedOrBusy)
{
    // No link object, then a link object that is not connected.
    for (bool withLink : {false, true}) {
        // The message list is compared whole, so the first pass must not leave its three messages
        // to the second.
        dialogs.clear();
        if (withLink)
            InitLink(false);
        EXPECT_FALSE(SendCube(singleLed(0)));
        EXPECT_EQ(QueryCubeSize(), "/NoConnection");
        EXPECT_EQ(QueryVersion(), "/NoConnection");
        EXPECT_EQ(dialogs.messageTexts(),
                  (QStringList{NotConnectedSetLed, NotConnectedGetXyz, NotConnectedVersion}));
        for (const auto& m : dialogs.messages)
            EXPECT_EQ(m.caption, "Codename: Vellmoor");
    }

    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    dialogs.clear();
    // Set by hand to stand for a running command, which is why the test also has to clear it.
    LinkBusy = true;
    EXPECT_FALSE(SendCube(singleLed(0)));
    EXPECT_EQ(QueryCubeSize(), "");
    EXPECT_EQ(QueryVersion(), "");
    EXPECT_TRUE(LinkBusy) << "a refused command leaves the running one's flag alone";
    LinkBusy = false;
    // Lets a frame that was sent despite the refusal reach the simulator, so that the zero below
    // means something.
    settle();
    EXPECT_EQ(sim.frameCount(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

using LinkLife = LinkFixture;

// Takes one link object through its whole life, checking the flags after each step, and again
// after pending events have run where a late event could change them.
TEST_F(LinkLife, ConnectDisconnectAndClose)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    EXPECT_FALSE(LinkActive);
    ASSERT_TRUE(connectTo(sim.portText()));
    EXPECT_TRUE(LinkActive);
    EXPECT_EQ(ConnectedHost, "127.0.0.1");
    EXPECT_EQ(ConnectedPort, sim.portText());

    TTalvoSock* const first = CubeLink;
    InitLink(false);
    EXPECT_EQ(CubeLink, first) << "an unforced init keeps the existing object";

    // A command in progress blocks an unforced disconnect only.
    LinkBusy = true;
    DisconnectLink(false);
    settle();
    EXPECT_TRUE(LinkConnected);
    DisconnectLink(true);
    EXPECT_FALSE(LinkConnected) << "the disconnect event runs before DisconnectLink returns";
    LinkBusy = false;
    settle();
    EXPECT_FALSE(LinkConnected);

    // Reconnects the same object with the address it already has. LinkConnected turns true only
    // through the event loop, hence the wait.
    OpenLink();
    ASSERT_TRUE(QTest::qWaitFor([] { return LinkConnected; }, 5000));
    DisconnectLink(false);
    EXPECT_FALSE(LinkConnected);

    OpenLink();
    ASSERT_TRUE(QTest::qWaitFor([] { return LinkConnected; }, 5000));
    // Closing while connected does everything at once: it disconnects, drops the object and resets
    // the pointer and both flags.
    CloseLink(false);
    EXPECT_FALSE(LinkConnected);
    EXPECT_FALSE(LinkActive);
    EXPECT_EQ(CubeLink, nullptr);
    settle();
    EXPECT_FALSE(LinkConnected);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A forced init replaces even a connected object, and nothing left over from the old one may touch
// the shared flags afterwards.
TEST_F(LinkLife, ForcedInitFreesThePreviousObject)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    InitLink(true);
    EXPECT_FALSE(LinkConnected);
    // The old object's watch timer would put its connected state back within a millisecond.
    settle(60);
    EXPECT_FALSE(LinkConnected);
    EXPECT_TRUE(LinkActive);
    // The new object has no address yet; given one, it connects on its own.
    ASSERT_TRUE(connectTo(sim.portText()));
    EXPECT_TRUE(SendCube(singleLed(7)));
}

// The refusal must leave both the recorded address texts and the socket's own port as they were.
TEST_F(LinkLife, AddressChangeWhileConnectedIsRefused)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    SetLinkAddress("10.1.2.3", "999");
    EXPECT_EQ(dialogs.messageTexts(),
              QStringList{"Can not change settings during connection is up!"});
    EXPECT_EQ(ConnectedHost, "127.0.0.1");
    EXPECT_EQ(ConnectedPort, sim.portText());
    // Opening a link that is already up must neither drop it nor move it to the refused port.
    OpenLink();
    settle();
    EXPECT_TRUE(LinkConnected);
    EXPECT_EQ(CubeLink->Port(), sim.port());
}

// The texts cover a word, a number above 65535, zero and a negative number; each brings one
// message.
TEST_F(LinkLife, UnusablePortTextsKeepThePreviousPort)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    InitLink(false);
    for (const QString text : {"abc", "70000", "0", "-1", ""}) {
        dialogs.clear();
        // Sets a good port first in every pass, so there is a known value for the socket to keep.
        SetLinkAddress("127.0.0.1", sim.portText());
        SetLinkAddress("127.0.0.1", text);
        EXPECT_EQ(dialogs.messageTexts(), QStringList{"Port '" + text + "' - are you kidding me?"})
            << text.toStdString();
        // The recorded text follows the input even when the socket rejects it, so the two can
        // differ at this point.
        EXPECT_EQ(ConnectedPort, text);
        EXPECT_EQ(CubeLink->Port(), sim.port()) << text.toStdString();
    }
    // The connect attempt still goes ahead, to the port the socket kept.
    OpenLink();
    EXPECT_TRUE(QTest::qWaitFor([] { return LinkConnected; }, 5000));
}

// The simulator answers one frame and hangs up on the next. The exception must still leave the
// busy flag clear, or later commands would be refused as busy.
TEST_F(LinkLife, ControllerClosingMidCommandEndsItWithAnError)
{
    CubeSimProcess sim({"--close-after", "1"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    EXPECT_TRUE(SendCube(singleLed(0)));
    // The board hangs up on the second frame instead of answering it.
    EXPECT_THROW(SendCube(singleLed(1)), AppError);
    EXPECT_FALSE(LinkBusy);
    EXPECT_FALSE(LinkConnected);
    settle();
    EXPECT_FALSE(LinkConnected);
    EXPECT_TRUE(dialogs.messages.empty()) << "the error goes to the caller's error box, once";
    EXPECT_EQ(QueryVersion(), "/NoConnection");
}

TEST_F(LinkLife, ConnectionRefusedReachesTheErrorBox)
{
    quint16 freePort = 0;
    {
        // The system picks a free port, and the probe closes at the end of the block, so nothing
        // listens there when the link connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        freePort = probe.serverPort();
    }
    InitLink(false);
    SetLinkAddress("127.0.0.1", QString::number(freePort));
    OpenLink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000));
    EXPECT_EQ(dialogs.messages.front().caption, "Codename: Vellmoor");
    EXPECT_EQ(dialogs.messages.front().icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.messages.front().text.contains("refused", Qt::CaseInsensitive))
        << dialogs.messages.front().text.toStdString();
    EXPECT_FALSE(LinkConnected);
    // A failed connect keeps the link object, ready for another attempt.
    EXPECT_TRUE(LinkActive);
}

TEST_F(LinkLife, ASocketFailureInsideACommandEndsIt)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    // The reply's arrival is reported inside the command's poll; make the socket fail there.
    QTcpSocket* socket = CubeLink->Socket;
    // The signal is raised from inside the command's poll, so the link's error handling runs while
    // the command is still waiting. The connection itself is healthy, so the link has to take
    // itself down.
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [socket] { emit socket->errorOccurred(QAbstractSocket::NetworkError); });
    EXPECT_THROW(SendCube(singleLed(0)), AppError);
    EXPECT_FALSE(LinkBusy);
    EXPECT_FALSE(LinkConnected);
    EXPECT_TRUE(dialogs.messages.empty()) << "the error goes to the caller's error box";
    EXPECT_EQ(QueryVersion(), "/NoConnection");
}

namespace {

// A loopback port whose listen queue is full and never served: Linux drops every further
// connection request, as a switched-off board behind a router would.
class UnansweredPort
{
public:
    // Any failure on the way leaves the port at 0, which the test checks before using it.
    UnansweredPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 lets the system choose, and getsockname then writes the chosen port
        // back into the address for the fillers to use.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) ||
            ::listen(m_listener, 0) ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length))
            return;
        // Fill the queue until a request stays unanswered.
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, so connect returns at once and poll decides: writable within 200 ms
            // means it was answered, a poll result of 0 means the queue is full.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            m_fillers.push_back(filler);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            pollfd done{filler, POLLOUT, 0};
            if (::poll(&done, 1, 200) == 0) {
                m_port = ntohs(address.sin_port);
                return;
            }
        }
    }
    ~UnansweredPort()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    // A copy would close the same descriptors a second time.
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    int port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    int m_port = 0;
};

} // namespace

TEST_F(LinkLife, AnUnansweredConnectTimesOutInTheErrorBox)
{
    UnansweredPort silent;
    ASSERT_GT(silent.port(), 0) << "no loopback port that leaves connection requests unanswered";
    // Has to be set before the link opens. Left to themselves, the system and Qt give up on a
    // connect much later than the five seconds waited below.
    LinkConnectTimeout = 300;
    InitLink(false);
    SetLinkAddress("127.0.0.1", QString::number(silent.port()));
    OpenLink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 5000));
    // Longer than the 300 ms limit, so a timeout that fired twice would show up as a second
    // message.
    settle(400);
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.messageTexts().join("|").toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains("timed out", Qt::CaseInsensitive))
        << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(LinkConnected);
    // The attempt must really be dropped, not just reported, for the next connect to start from a
    // clean socket.
    EXPECT_EQ(CubeLink->Socket->state(), QAbstractSocket::UnconnectedState);
    // The link can try again.
    dialogs.clear();
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    EXPECT_TRUE(SendCube(singleLed(0)));
    EXPECT_TRUE(dialogs.messages.empty());
}
