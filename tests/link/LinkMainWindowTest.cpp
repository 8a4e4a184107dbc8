// The main window's link hooks: the "Optionen" menu and the frame sent after every repaint.
#include "LinkFixture.h"
#include "PaintBox.h"
#include "Startup.h"
#include "TfrmLEDProject.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWindow>

namespace {

class MainWindowLinkTest : public LinkFixture
{
protected:
    AppWindows windows;
    TfrmLEDProject* w = nullptr;

    void SetUp() override
    {
        LinkFixture::SetUp();
        EditCube.fill(0);
        ViewCube.fill(0);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        dialogs.clear(); // the 3D view's own notice on a machine without OpenGL
    }
    void TearDown() override
    {
        windows = AppWindows();
        LinkFixture::TearDown();
    }
    void clickCell(int layer, int row, int column)
    {
        w->TrackBar1->setValue(layer + 1);
        QTest::mouseRelease(w->PaintBox1, Qt::LeftButton, {},
                            QPoint(4 + column * 24 + 10, 4 + row * 24 + 10));
        settle(20);
    }
    bool connectFromMenu(const CubeSimProcess& sim)
    {
        LinkPort = sim.portText();
        w->MC1->trigger();
        return QTest::qWaitFor([] { return LinkConnected; }, 5000);
    }
};

} // namespace

TEST_F(MainWindowLinkTest, MenuConnectSendsEveryRepaintInWireOrder)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    w->ButtonLEDOnClick(); // not connected: nothing sent, nothing shown
    EXPECT_TRUE(dialogs.messages.empty());
    w->Timer1Timer();
    EXPECT_EQ(w->StatusPanel1->text(), "Disconnected");

    ASSERT_TRUE(connectFromMenu(sim));
    w->Timer1Timer();
    EXPECT_EQ(w->StatusPanel1->text(), "Connected");
    TTalvoSock* const link = CubeLink;
    w->MC1->trigger(); // a second Connect creates no second object and changes nothing
    EXPECT_EQ(CubeLink, link);
    EXPECT_TRUE(LinkConnected);
    EXPECT_EQ(dialogs.messageTexts(),
              QStringList{"Can not change settings during connection is up!"});
    dialogs.clear();

    w->ButtonLEDOffClick();
    EXPECT_EQ(sim.lastFrame(), CubeBuffer{});
    w->ButtonLEDOnClick();
    CubeBuffer allOn;
    allOn.fill(1);
    EXPECT_EQ(sim.lastFrame(), allOn);
    w->ButtonLEDOffClick();

    // (layer, row, column) -> wire position, each cell clicked on the grid.
    struct Row
    {
        int layer, row, column, wire;
    } table[] = {{0, 0, 0, 448}, {0, 0, 1, 449}, {0, 1, 0, 384},
                 {0, 7, 0, 0},   {1, 0, 0, 456}, {7, 7, 7, 63}};
    for (const Row& r : table) {
        const int before = sim.frameCount();
        clickCell(r.layer, r.row, r.column);
        ASSERT_GT(sim.frameCount(), before) << "the repaint sent nothing";
        const CubeBuffer received = sim.lastFrame();
        EXPECT_EQ(received, EditCube);
        const WireFrame wire = BuildWireFrame(received);
        EXPECT_EQ(wire[r.wire], 1) << r.wire;
        clickCell(r.layer, r.row, r.column); // off again
        EXPECT_EQ(sim.lastFrame(), CubeBuffer{});
    }

    w->MC2->trigger();
    EXPECT_FALSE(LinkConnected);
    w->Timer1Timer();
    EXPECT_EQ(w->StatusPanel1->text(), "Disconnected");
    const int sent = sim.frameCount();
    w->ButtonLEDOnClick();
    settle();
    EXPECT_EQ(sim.frameCount(), sent);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messageTexts().join("|").toStdString();
}

TEST_F(MainWindowLinkTest, LoadedBytesOtherThanOneStillGoOutAsOne)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectFromMenu(sim));
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.ledp");
    QByteArray bytes(512, '\0');
    bytes[0] = char(255);
    bytes[5] = char(2);
    bytes[511] = char(1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    dialogs.chosenFiles.push_back(path);
    const int before = sim.frameCount();
    w->ffnen1->trigger();
    ASSERT_EQ(EditCube[0], 255);
    ASSERT_EQ(sim.frameCount(), before + 1) << "the frame was not acknowledged as one frame";
    CubeBuffer expected{};
    expected[0] = expected[5] = expected[511] = 1;
    EXPECT_EQ(sim.lastFrame(), expected);
}

TEST_F(MainWindowLinkTest, UncoveringOrRestoringTheWindowSendsThePatternAgain)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectFromMenu(sim));
    w->ButtonLEDRndClick();
    settle();
    const int before = sim.frameCount();
    const CubeBuffer pattern = EditCube;

    // What the window system sends when another window moves away from ours.
    QWindow* window = w->windowHandle();
    ASSERT_NE(window, nullptr);
    QExposeEvent uncover(QRegion(0, 0, w->width(), w->height()));
    QCoreApplication::sendEvent(window, &uncover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.frameCount() > before; }, 2000))
        << "uncovering sent nothing";
    EXPECT_EQ(sim.lastFrame(), pattern);

    const int afterUncover = sim.frameCount();
    w->showMinimized();
    settle();
    const int whileMinimised = sim.frameCount();
    EXPECT_LE(whileMinimised, afterUncover + 1);
    w->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.frameCount() > whileMinimised; }, 2000))
        << "restoring from minimised sent nothing";
    EXPECT_EQ(sim.lastFrame(), pattern);
}

TEST_F(MainWindowLinkTest, ALinkFailureDuringTheGridPaintIsShownAfterThePaintOnce)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectFromMenu(sim));
    dialogs.clear();
    // The frame goes out from the grid's paint handler; make the socket fail as it answers.
    QTcpSocket* socket = CubeLink->Socket;
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [socket] { emit socket->errorOccurred(QAbstractSocket::NetworkError); });
    w->ButtonLEDOnClick(); // repaints the grid at once
    EXPECT_TRUE(dialogs.messages.empty()) << "the error box opened inside the paint event";
    EXPECT_FALSE(LinkConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 2000));
    w->PaintBox1->repaint();
    settle(100);
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.messageTexts().join("|").toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.messages[0].caption, "Codename: Vellmoor");
}
