/*
 * Drives the configuration and About windows through their real widgets and checks the drawn About
 * picture by its pixels. Clicks in the configuration window act on the same global link state the
 * tests read, and a 50 ms timer carries that state back into the buttons and labels. A test
 * therefore waits for a tick between an action and a check of what the window shows. Messages and
 * opened addresses land in the fixture's recording dialogs, where a test reads them instead of a
 * real box or browser.
 */
#include "AboutPicture.h"
#include "AppSettings.h"
#include "ClickLabel.h"
#include "LinkFixture.h"
#include "TTalvoCubeAboutWindow.h"
#include "TTalvoCubeConfWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Builds both windows anew for each test, inside the link fixture's own set-up and tear-down.
class ConfWindowTest : public LinkFixture
{
protected:
    std::unique_ptr<TTalvoCubeAboutWindow> about;
    std::unique_ptr<TTalvoCubeConfWindow> conf;

    void SetUp() override
    {
        LinkFixture::SetUp();
        about = std::make_unique<TTalvoCubeAboutWindow>(dialogs);
        conf = std::make_unique<TTalvoCubeConfWindow>(*about, dialogs);
    }
    void TearDown() override
    {
        // The configuration window holds a reference to the About window, so it has to go first.
        conf.reset();
        about.reset();
        LinkFixture::TearDown();
    }
    // Enabled states of Init, Close, Connect, Disconnect after the window's next tick.
    std::array<bool, 4> buttonsAfterTick()
    {
        waitForTick();
        return {conf->InitBtn->isEnabled(), conf->CloseBtn->isEnabled(),
                conf->ConnectBtn->isEnabled(), conf->DisconnectBtn->isEnabled()};
    }
    // Returns once the window's timer has run its handler again.
    void waitForTick()
    {
        // Qt runs slots in the order they were connected. The window connected its handler
        // earlier, so once this count moves, the handler has run for the same timeout.
        int ticks = 0;
        const auto counter = QObject::connect(conf->Timer1, &QTimer::timeout, [&] { ++ticks; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 2000));
        // The lambda refers to a local variable, so it must not stay connected after the return.
        QObject::disconnect(counter);
    }
    void showActive()
    {
        // Qt gives a widget the keyboard focus only in the active window, so the focus tests start
        // here.
        conf->show();
        conf->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(conf.get()));
    }
};

} // namespace

// Checks the window before it is shown and with no link, one table row for each control.
TEST_F(ConfWindowTest, LayoutTextsAndStartState)
{
    EXPECT_EQ(conf->windowTitle(), "TalvoCube v0.4 Beta2 - Config");
    EXPECT_EQ(conf->size(), QSize(425, 257));
    EXPECT_FALSE(conf->isVisible());
    // Geometry is relative to the parent: IPEdit at x 16 sits in the Config group, which itself
    // starts at x 215.
    struct Item
    {
        QWidget* widget;
        const char* name;
        QString text;
        QRect geometry;
    } items[] = {
        {conf->ConnectionGrp, "ConnectionGrp", "Connection", {8, 8, 201, 129}},
        {conf->ForceBox, "ForceBox", "Aktion erzwingen", {16, 19, 168, 17}},
        {conf->InitBtn, "InitBtn", "Init", {16, 43, 75, 25}},
        {conf->CloseBtn, "CloseBtn", "Close", {109, 43, 75, 25}},
        {conf->ConnectBtn, "ConnectBtn", "Connect", {16, 74, 75, 25}},
        {conf->DisconnectBtn, "DisconnectBtn", "Disconnect", {109, 74, 75, 25}},
        {conf->ConnectionStatusLab, "ConnectionStatusLab", "", {16, 105, 168, 16}},
        {conf->ConfigGrp, "ConfigGrp", "Config", {215, 8, 202, 129}},
        {conf->IPEdit, "IPEdit", "127.0.0.1", {16, 26, 95, 21}},
        {conf->PortEdit, "PortEdit", "12345", {117, 26, 65, 21}},
        {conf->ConnectedToLab, "ConnectedToLab", "Connected to:", {16, 55, 161, 13}},
        {conf->ConnectedToContentLab, "ConnectedToContentLab", "", {32, 74, 145, 13}},
        {conf->InfoGrp, "InfoGrp", "Info", {7, 143, 242, 106}},
        {conf->CubeSizeBtn, "CubeSizeBtn", "get_xyz", {17, 24, 75, 25}},
        {conf->CubeSizeLab, "CubeSizeLab", "", {110, 30, 115, 13}},
        {conf->VersionBtn, "VersionBtn", "version", {17, 55, 75, 25}},
        {conf->VersionLab, "VersionLab", "", {110, 55, 115, 41}},
        {conf->TestGrp, "TestGrp", "Test", {255, 143, 162, 106}},
        {conf->Test1Btn, "Test1Btn", "Alle an", {12, 24, 65, 25}},
        {conf->Test2Btn, "Test2Btn", "Alle aus", {83, 24, 65, 25}},
        {conf->Test3Btn, "Test3Btn", "Muster 1", {12, 63, 65, 25}},
    };
    for (const Item& i : items) {
        EXPECT_EQ(i.widget->objectName(), i.name);
        EXPECT_EQ(i.widget->geometry(), i.geometry) << i.name;
        QString text;
        // Each kind of widget keeps its caption in a different property, so the kind decides where
        // to read it. The status label is left out because the timer fills it, and its text would
        // depend on when the loop gets there.
        if (auto* b = qobject_cast<QAbstractButton*>(i.widget))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(i.widget))
            text = g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(i.widget))
            text = e->text();
        else if (auto* l = qobject_cast<QLabel*>(i.widget))
            text = i.widget == conf->ConnectionStatusLab ? QString() : l->text();
        EXPECT_EQ(text, i.text) << i.name;
    }
    EXPECT_FALSE(conf->ForceBox->isChecked());
    // isHidden tells whether the label itself was hidden. isVisible would be false for every
    // control here, since the window is not shown.
    EXPECT_TRUE(conf->ConnectedToLab->isHidden());
    EXPECT_TRUE(conf->ConnectedToContentLab->isHidden());
    EXPECT_EQ(conf->Timer1->interval(), 50);
    EXPECT_TRUE(conf->Timer1->isActive());
    // Peer text is shown as it came, never as markup.
    for (QLabel* l : {conf->CubeSizeLab, conf->VersionLab, conf->ConnectedToContentLab})
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    // The help button covers nothing: no control, and no group box's frame or caption.
    const QRect help(conf->HelpBtn->mapTo(conf.get(), QPoint()), conf->HelpBtn->size());
    EXPECT_TRUE(conf->rect().contains(help));
    for (QWidget* other : conf->findChildren<QWidget*>()) {
        // Widgets that contain the button overlap it by nature and are passed over.
        if (other == conf->HelpBtn || other->isAncestorOf(conf->HelpBtn))
            continue;
        const QPoint origin = other->mapTo(conf.get(), QPoint());
        if (auto* group = qobject_cast<QGroupBox*>(other)) {
            const QRect inside = group->contentsRect().translated(origin);
            // A group box passes if it is clear of the button, or if the button lies wholly in its
            // contents area, away from frame and caption.
            EXPECT_TRUE(!help.intersects(QRect(origin, group->size())) || inside.contains(help))
                << "covers the frame or caption of " << group->title().toStdString();
        } else {
            EXPECT_FALSE(help.intersects(QRect(origin, other->size())))
                << "covers " << other->objectName().toStdString();
        }
    }
}

// Walks the link through its states and compares the four buttons after each, with the force box
// ticked and unticked on the way.
TEST_F(ConfWindowTest, ButtonStatesFollowTheLinkAtTheNextTick)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    using B = std::array<bool, 4>;
    const B all{true, true, true, true};

    // The order is Init, Close, Connect, Disconnect. Without a link only Init is on; with an idle
    // link, Close and Connect; when connected, Close and Disconnect.
    EXPECT_EQ(buttonsAfterTick(), (B{true, false, false, false}));
    EXPECT_EQ(conf->ConnectionStatusLab->text(), "Disconnected");
    // Ticking the box turns on all four, whatever the link's state.
    conf->ForceBox->click();
    EXPECT_EQ(buttonsAfterTick(), all);
    conf->ForceBox->click();
    // Unticking brings the table's states back at once, without waiting for a tick.
    EXPECT_FALSE(conf->CloseBtn->isEnabled());

    conf->InitBtn->click();
    EXPECT_EQ(buttonsAfterTick(), (B{false, true, true, false}));
    conf->ForceBox->click();
    EXPECT_EQ(buttonsAfterTick(), all);
    conf->ForceBox->click();

    // Written straight into the setting that Connect uses, so this test does not depend on the
    // edits or on focus.
    LinkPort = sim.portText();
    conf->ConnectBtn->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return LinkConnected; }, 5000));
    EXPECT_EQ(buttonsAfterTick(), (B{false, true, false, true}));
    EXPECT_EQ(conf->ConnectionStatusLab->text(), "Connected");
    EXPECT_FALSE(conf->ConnectedToLab->isHidden());
    EXPECT_EQ(conf->ConnectedToContentLab->text(), "127.0.0.1:" + sim.portText());
    conf->ForceBox->click();
    EXPECT_EQ(buttonsAfterTick(), all);
    conf->ForceBox->click();

    conf->DisconnectBtn->click();
    EXPECT_EQ(buttonsAfterTick(), (B{false, true, true, false}));
    EXPECT_TRUE(conf->ConnectedToLab->isHidden());
    conf->CloseBtn->click();
    EXPECT_EQ(buttonsAfterTick(), (B{true, false, false, false}));
    EXPECT_FALSE(LinkActive);
}

// What counts is why the focus leaves: moving to another control writes the edit, while a switch
// of window or a popup, after which the user may go on typing, does not.
TEST_F(ConfWindowTest, EditsAreWrittenWhenTheFocusMovesOnWithinTheWindow)
{
    showActive();
    QWidget otherWindow;
    otherWindow.resize(100, 100);
    QMenu popup;
    popup.addAction(QStringLiteral("Kopieren"));
    // Each case gives a way to leave the port edit and whether the setting should have changed by
    // then.
    struct Case
    {
        const char* how;
        std::function<void()> leave;
        bool written;
    } cases[] = {
        {"Tab to the next control", [&] { QTest::keyClick(conf->PortEdit, Qt::Key_Tab); }, true},
        {"click on a button", [&] { conf->InitBtn->setFocus(Qt::MouseFocusReason); }, true},
        {"back to the other edit", [&] { conf->IPEdit->setFocus(Qt::MouseFocusReason); }, true},
        {"another window activated",
         [&] {
             otherWindow.show();
             otherWindow.activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&otherWindow));
             // Hidden again so that the configuration window can become active for the next case.
             otherWindow.hide();
         },
         false},
        {"a popup opens",
         [&] {
             popup.popup(conf->mapToGlobal(QPoint(20, 20)));
             EXPECT_TRUE(QTest::qWaitForWindowExposed(&popup));
             popup.close();
         },
         false},
    };
    for (const Case& c : cases) {
        showActive();
        conf->PortEdit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(conf->PortEdit->hasFocus()) << c.how;
        // Reset only after the focus has arrived. The third case leaves the focus in the address
        // edit, and moving on from there writes both settings, which would otherwise put "4711" in
        // before the fourth case begins.
        LinkPort = "12345";
        conf->PortEdit->setText("4711");
        c.leave();
        EXPECT_EQ(LinkPort, c.written ? "4711" : "12345") << c.how;
    }
}

// Follows the usual path of a user: init, edit, then a click on Connect with no other step to
// confirm the input.
TEST_F(ConfWindowTest, EditsAreWrittenOnLeavingAndUsedByConnect)
{
    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    showActive();
    conf->InitBtn->click();
    // Until a tick enables it, Connect would ignore the mouse click below.
    waitForTick(); // enables "Connect"
    conf->PortEdit->setFocus();
    ASSERT_TRUE(conf->PortEdit->hasFocus());
    // The typed digits then replace the old port and are not added to it.
    conf->PortEdit->selectAll();
    QTest::keyClicks(conf->PortEdit, sim.portText());
    // Changed without ever having the focus, so it can reach the setting only if leaving the port
    // edit writes both.
    conf->IPEdit->setText("localhost");
    EXPECT_EQ(LinkPort, "12345") << "typing alone changes nothing";
    EXPECT_EQ(LinkHost, "127.0.0.1");
    // Clicking "Connect" takes the focus from the edit first, which writes both settings.
    QTest::mouseClick(conf->ConnectBtn, Qt::LeftButton);
    EXPECT_EQ(LinkHost, "localhost");
    EXPECT_EQ(LinkPort, sim.portText()) << "leaving either edit writes both";
    ASSERT_TRUE(QTest::qWaitFor([] { return LinkConnected; }, 5000));
    waitForTick();
    EXPECT_EQ(conf->ConnectedToContentLab->text(), "localhost:" + sim.portText());

    // With the box ticked Connect is enabled while connected, and refuses to change anything.
    conf->ForceBox->click();
    dialogs.clear();
    conf->ConnectBtn->click();
    EXPECT_EQ(dialogs.messageTexts(),
              QStringList{"Can not change settings during connection is up!"});
    EXPECT_TRUE(LinkConnected);
}

// A test button sends one frame and reports its outcome in a message; the query buttons put the
// link's answer in a label as it stands, including "/NoConnection".
TEST_F(ConfWindowTest, QueriesAndTestFrames)
{
    // Not connected: the link's message, then the window's own.
    conf->Test1Btn->click();
    // SendCube returns false both without a connection and on a timeout, so the window adds its
    // own "timeout?" after the link's message.
    EXPECT_EQ(
        dialogs.messageTexts(),
        (QStringList{"Can not execute function 'set_led' -> Connection is down!", "timeout?"}));
    conf->CubeSizeBtn->click();
    EXPECT_EQ(conf->CubeSizeLab->text(), "/NoConnection");

    CubeSimProcess sim;
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    dialogs.clear();
    conf->CubeSizeBtn->click();
    EXPECT_EQ(conf->CubeSizeLab->text(), "8x8x8");
    conf->VersionBtn->click();
    EXPECT_TRUE(conf->VersionLab->text().contains("substitute"));

    // Kept to show at the end that the test patterns are sent from a buffer other than the one
    // being edited.
    const CubeBuffer editBefore = EditCube;
    conf->Test1Btn->click();
    CubeBuffer allOn;
    allOn.fill(1);
    EXPECT_EQ(sim.lastFrame(), allOn);
    conf->Test2Btn->click();
    EXPECT_EQ(sim.lastFrame(), CubeBuffer{});
    conf->Test3Btn->click();
    const WireFrame checker = BuildWireFrame(sim.lastFrame());
    // A checkerboard lights half of the 512 LEDs. With index 64a + 8b + c an LED is on when a + b
    // + c is even: 9 is (0,1,1), sum 2, on; 83 is (1,2,3), sum 6, on; 448 is (7,0,0), sum 7, off.
    EXPECT_EQ(std::count(checker.begin(), checker.end(), 1), 256);
    EXPECT_EQ(checker[0], 1);
    EXPECT_EQ(checker[1], 0);
    EXPECT_EQ(checker[9], 1);
    EXPECT_EQ(checker[64 * 1 + 8 * 2 + 3], 1);
    EXPECT_EQ(checker[64 * 7 + 8 * 0 + 0], 0);
    EXPECT_EQ(dialogs.messageTexts(), (QStringList{"done", "done", "done"}));
    EXPECT_EQ(EditCube, editBefore) << "test frames leave the edited cube alone";

    // A socket failure during a test ends the handler: the error box, and no "done".
    QTcpSocket* socket = CubeLink->Socket;
    // The frame's acknowledgement sets off the failure, so it strikes while the test button's
    // command is still polling.
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [socket] { emit socket->errorOccurred(QAbstractSocket::NetworkError); });
    dialogs.clear();
    conf->Test1Btn->click();
    ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.messageTexts().join("|").toStdString();
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(LinkBusy);
}

// The 40 ms delay has to be bridged by the window's own use of the link, with the poll limit left
// alone.
TEST_F(ConfWindowTest, ASlowBoardAnswersQueriesAndTestFrames)
{
    CubeSimProcess sim({"--delay", "40"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    conf->CubeSizeBtn->click();
    EXPECT_EQ(conf->CubeSizeLab->text(), "8x8x8");
    conf->Test3Btn->click();
    EXPECT_EQ(dialogs.messageTexts(), QStringList{"done"});
}

// The same hang-up is an error during a command and a mere change of status when nothing is owed.
TEST_F(ConfWindowTest, ABoardHangingUpIsReportedOnceOnlyWhenItOwesAReply)
{
    CubeSimProcess sim({"--close-after", "1"});
    ASSERT_TRUE(sim.running());
    ASSERT_TRUE(connectTo(sim.portText()));
    conf->Test1Btn->click();
    conf->Test2Btn->click(); // the board hangs up instead of answering
    ASSERT_EQ(dialogs.messages.size(), 2u) << dialogs.messageTexts().join("|").toStdString();
    EXPECT_EQ(dialogs.messages[0].text, "done");
    EXPECT_EQ(dialogs.messages[1].icon, MessageIcon::Error) << "and no \"timeout?\" after it";
    EXPECT_FALSE(LinkBusy);
    // The label follows the link only at a tick, unlike the messages, which are there when the
    // click returns.
    waitForTick();
    EXPECT_EQ(conf->ConnectionStatusLab->text(), "Disconnected");
    // The socket's own disconnect may be reported later; it must not bring a second error.
    settle();
    EXPECT_EQ(dialogs.messages.size(), 2u);

    // Closing an idle connection is no error: the status only changes.
    QTcpServer board;
    ASSERT_TRUE(board.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(connectTo(QString::number(board.serverPort())));
    waitForTick();
    EXPECT_EQ(conf->ConnectionStatusLab->text(), "Connected");
    // The accepted connection shows up only through the event loop, and nextPendingConnection
    // returns null before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.hasPendingConnections(); }, 5000));
    board.nextPendingConnection()->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([] { return !LinkConnected; }, 5000));
    waitForTick();
    EXPECT_EQ(conf->ConnectionStatusLab->text(), "Disconnected");
    settle();
    // Still the two messages from the first half, so closing the idle connection added none.
    EXPECT_EQ(dialogs.messages.size(), 2u) << dialogs.messageTexts().join("|").toStdString();
}

TEST_F(ConfWindowTest, HelpButtonShowsTheAboutWindow)
{
    conf->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(conf.get()));
    EXPECT_FALSE(about->isVisible());
    conf->HelpBtn->click();
    EXPECT_TRUE(about->isVisible());
    // A second click must keep the window open, not toggle it away.
    conf->HelpBtn->click();
    EXPECT_TRUE(about->isVisible());
}

using AboutWindowTest = LinkFixture;

// The clickable strip fills the bottom left corner of the picture: 177 wide, and 20 high from y
// 580 to the lower edge at 600.
TEST_F(AboutWindowTest, PictureAndAddressStrip)
{
    TTalvoCubeAboutWindow about(dialogs);
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(394, 600));
    EXPECT_EQ(about.AboutImage->geometry(), QRect(0, 0, 394, 600));
    EXPECT_EQ(about.ProjectURLBtn->geometry(), QRect(0, 580, 177, 20));
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.AboutImage->pixmap().size(), QSize(394, 600)) << "drawn by the time it shows";

    // Outside the strip nothing happens, also just right of it and just above it.
    for (QPoint at : {QPoint(177, 590), QPoint(100, 579), QPoint(200, 300)})
        QTest::mouseClick(about.AboutImage, Qt::LeftButton, {}, at);
    // The strip's last column is 176 and its first row 580, so the points at x 177 and y 579 miss
    // it by one pixel.
    EXPECT_TRUE(dialogs.openedUrls.isEmpty());

    // Button coordinates: (176, 19) is the strip's last pixel, and (0, 0) further down its first,
    // so both corners are covered.
    QTest::mouseClick(about.ProjectURLBtn, Qt::LeftButton, {}, QPoint(176, 19));
    EXPECT_EQ(dialogs.openedUrls, QStringList{HomePageURL});
    EXPECT_TRUE(dialogs.messages.empty());

    // Makes the recording dialogs report that the address could not be opened.
    dialogs.openUrlResult = false;
    QTest::mouseClick(about.ProjectURLBtn, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(dialogs.messageTexts(), QStringList{"Internetseite konnte nicht geöffnet werden!"});
}

// Judges the drawing by brightness and by loose pixel counts, so that small differences in how
// fonts are drawn do not matter.
TEST(AboutPicture, ShadedBackgroundAndAddressPrintedInTheStrip)
{
    const QImage picture = DrawAboutPicture();
    ASSERT_EQ(picture.size(), QSize(394, 600));
    const QColor paler = picture.pixelColor(2, 2);
    // The mirror image of (2, 2): 393 - 2 and 599 - 2, so both samples lie two pixels in from
    // opposite corners.
    const QColor deeper = picture.pixelColor(391, 597);
    EXPECT_GT(paler.lightness(), deeper.lightness());
    EXPECT_GT(deeper.blue(), deeper.red());

    // The address: white letters in the strip, and none in the same strip's far right.
    auto whitePixels = [&](QRect area) {
        int count = 0;
        // QRect's bottom and right are the last row and column inside the area, hence the
        // inclusive loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += picture.pixelColor(x, y).lightness() > 235 ? 1 : 0;
        return count;
    };
    EXPECT_GT(whitePixels(AboutURLStrip), 40);
    // Covers the rest of the strip's rows, from x 177 to the right edge: 177 + 217 = 394.
    EXPECT_EQ(whitePixels({177, 580, 217, 20}), 0) << "the address runs past the click strip";
    // The title's white letters at the top, and lit LEDs in the lower half.
    EXPECT_GT(whitePixels({0, 28, 394, 50}), 200);
    // Strong red and green with little blue counts as a lit LED. The rows stop at 580, so the
    // address strip is not searched.
    int yellow = 0;
    for (int y = 300; y < 580; ++y)
        for (int x = 0; x < 394; ++x) {
            const QColor c = picture.pixelColor(x, y);
            yellow += c.red() > 230 && c.green() > 200 && c.blue() < 160 ? 1 : 0;
        }
    EXPECT_GT(yellow, 100);
}
