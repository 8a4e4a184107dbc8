// The file named on the command line, opened at start-up as "Öffnen.." would open it.
#include "CubeModel.h"
#include "RecordingDialogs.h"
#include "Startup.h"
#include "TTalvoCubeAboutWindow.h"
#include "TTalvoCubeConfWindow.h"
#include "TfrmLEDProject.h"
#include "TfrmNetwork.h"
#include "TfrmSounds.h"
#include "VellmoorApplication.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

class StartupFileTest : public ::testing::Test
{
protected:
    RecordingDialogs dialogs;
    AppWindows windows;
    QTemporaryDir dir;

    void SetUp() override
    {
        EditCube.fill(0);
        ViewCube.fill(0);
        app()->setDialogs(&dialogs);
        windows = createAppWindows(dialogs);
        windows.main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.main.get()));
        dialogs.clear(); // the 3D view's notice on a machine without OpenGL
    }
    void TearDown() override
    {
        windows = AppWindows();
        app()->setDialogs(nullptr);
        QSettings(SettingsOrganization, SettingsApplication).clear();
    }
    static VellmoorApplication* app()
    {
        return qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(StartupFileTest, EveryWindowShowsTheProgramsIcon)
{
    for (QWidget* window :
         {static_cast<QWidget*>(windows.main.get()), static_cast<QWidget*>(windows.sounds.get()),
          static_cast<QWidget*>(windows.about.get()), static_cast<QWidget*>(windows.conf.get())}) {
        const QIcon icon = window->windowIcon();
        EXPECT_FALSE(icon.isNull()) << window->objectName().toStdString();
        // The drawing itself, at the sizes a window manager asks for.
        EXPECT_EQ(icon.pixmap(48, 48).size(), QSize(48, 48));
        EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8).alpha(), 255);
    }
}

TEST_F(StartupFileTest, AGoodFileIsShownInGridViewAndCount)
{
    QByteArray bytes(512, '\0');
    for (int i = 0; i < 64; i += 3)
        bytes[i] = 1; // layer 0, the one the grid shows at start
    openFileAtStart(windows, write("start.ledp", bytes));
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messageTexts().join("|").toStdString();
    EXPECT_EQ(EditCube[0], 1);
    EXPECT_EQ(EditCube[3], 1);
    EXPECT_EQ(EditCube[1], 0);
    EXPECT_EQ(ViewCube, EditCube) << "the 3D view shows it too";
    EXPECT_EQ(windows.main->Label2->text(), "LED's on: 22");
}

TEST_F(StartupFileTest, AFileThatCannotBeReadGivesTheErrorBoxWithItsReason)
{
    QDir(dir.path()).mkdir("folder.ledp");
    const struct
    {
        QString path;
        QString reason;
    } cases[] = {
        {dir.filePath("missing.ledp"), "No such file or directory"},
        {dir.filePath("folder.ledp"), "Is a directory"},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        EditCube.fill(0);
        openFileAtStart(windows, c.path);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.path.toStdString();
        const auto& box = dialogs.messages[0];
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_EQ(box.caption, "Codename: Vellmoor");
        EXPECT_EQ(box.text,
                  QStringLiteral("Datei %1 kann nicht geöffnet werden. %2.").arg(c.path, c.reason));
        EXPECT_EQ(EditCube, CubeBuffer{}) << "nothing loaded";
        EXPECT_TRUE(windows.main->isVisible()) << "the program goes on";
    }
}

TEST_F(StartupFileTest, WithSendOnTheFirstFrameSentIsTheFilesPattern)
{
    windows = AppWindows();
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
    {
        QSettings s(SettingsOrganization, SettingsApplication);
        s.setValue("network/send", true);
        s.setValue("network/sendProtocol", "E1.31");
        s.setValue("network/sendTarget", "127.0.0.1");
    }
    QByteArray bytes(512, '\0');
    for (int i = 0; i < 512; i += 5)
        bytes[i] = 1;
    const QString file = write("start.ledp", bytes);
    NetworkPorts ports;
    ports.listenAddress = QHostAddress(QHostAddress::LocalHost);
    ports.e131 = ports.artNet = ports.ddp = 0;
    ports.send = listener.localPort();

    windows = createAppWindows(dialogs, ports);
    // Showing the windows can take longer than the network window's watch interval, so the
    // watch is due before the file is opened.
    QThread::msleep(100);
    startProgram(windows, file);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listener.hasPendingDatagrams() && ViewCube != CubeBuffer{}; }, 5000))
        << "the file was not shown or nothing was sent";
    for (const auto& box : dialogs.messages)
        ASSERT_NE(box.icon, MessageIcon::Error) << box.text.toStdString();
    const QByteArray first = listener.receiveDatagram().data();
    ASSERT_EQ(first.size(), 126 + 512);
    for (std::size_t i = 0; i < ViewCube.size(); ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(first.at(126 + static_cast<int>(i))),
                  ViewCube[i] ? 255 : 0)
            << "LED " << i << ": the first frame is not the file's";
}

} // namespace

namespace {

TEST_F(StartupFileTest, TheProgramsWindowsOpenTheSoundOutputOnlyAfterTheFirstScreen)
{
    // Started at once, as the fixture's windows were, sound is ready when the window shows.
    ASSERT_TRUE(windows.main->ButtonMusik->isEnabled()) << "no audio layer to start";
    windows = AppWindows();
    windows = createProgramWindows(dialogs);
    dialogs.clear(); // the 3D view's notice on a machine without OpenGL
    EXPECT_FALSE(windows.main->ButtonMusik->isEnabled()) << "the output opened before the window";
    startProgram(windows, {});
    // Without OpenGL here, the first screen is the first turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.main->ButtonMusik->isEnabled(); }, 20000));
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
