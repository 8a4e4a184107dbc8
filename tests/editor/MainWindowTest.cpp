#include "AppSettings.h"
#include "Bevel.h"
#include "CubeModel.h"
#include "PaintBox.h"
#include "Panel.h"
#include "RecordingDialogs.h"
#include "Startup.h"
#include "TTalvoCubeAboutWindow.h"
#include "TTalvoCubeConfWindow.h"
#include "TfrmLEDProject.h"
#include "TfrmSounds.h"
#include "VellmoorApplication.h"

#include "ClickLabel.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    RecordingDialogs dialogs;
    AppWindows windows;
    TfrmLEDProject* w = nullptr;
    int paints = 0;

    void SetUp() override
    {
        EditCube.fill(0);
        ViewCube.fill(0);
        app()->setDialogs(&dialogs);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        QObject::connect(w->PaintBox1, &PaintBox::paint, [this] { ++paints; });
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        paints = 0;
        dialogs.clear(); // start-up messages (no OpenGL here) are not what these tests check
    }
    void TearDown() override { app()->setDialogs(nullptr); }

    static VellmoorApplication* app()
    {
        return qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    }
    void releaseOnGrid(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(w->PaintBox1, button, Qt::NoModifier, QPoint(x, y));
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString lit() const { return w->Label2->text(); }
};

TEST_F(MainWindowTest, OpensWithTitlesEmptyGridAndNoRunningTimerWithoutOpenGL)
{
    EXPECT_EQ(w->windowTitle(), "Codename: Vellmoor - v0.2 Testing-Alpha");
    EXPECT_EQ(w->BigTitleLabel->text(), "Codename: Vellmoor");
    EXPECT_EQ(w->Label1->text(), "Layer: 0");
    EXPECT_EQ(lit(), "LED's on: 0");
    EXPECT_EQ(w->StatusPanel0->text(), "0 / 512");
    EXPECT_EQ(w->StatusPanel1->text(), "");
    EXPECT_EQ(w->OpenGLPanel->caption(), "No OpenGL support!");
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->PaintBox1->size(), QSize(196, 196));
    EXPECT_EQ(w->TrackBar1->value(), 1);
    EXPECT_EQ(w->SelectedLayer(), 0);
    EXPECT_EQ(w->GroupBox1->width(), 217);
    EXPECT_EQ(w->Panel2->width(), 141);
    for (const auto& m : dialogs.messages)
        EXPECT_NE(m.icon, MessageIcon::Error) << m.text.toStdString();

    ASSERT_TRUE(windows.sounds && windows.about && windows.conf);
    EXPECT_FALSE(windows.sounds->isVisible());
    EXPECT_FALSE(windows.about->isVisible());
    EXPECT_FALSE(windows.conf->isVisible());
}

// Seeds the generator fixed before the windows exist, so the start-up's own seeding shows.
class FixedSeedBeforeStartTest : public MainWindowTest
{
protected:
    CubeBuffer fixedSeedPattern{};
    void SetUp() override
    {
        SeedRandom(777);
        RandomizeCube();
        fixedSeedPattern = EditCube;
        SeedRandom(777);
        MainWindowTest::SetUp();
    }
};

TEST_F(FixedSeedBeforeStartTest, StartUpSeedsTheRandomPatternsFromTheClock)
{
    w->ButtonLEDRnd->click();
    EXPECT_NE(EditCube, fixedSeedPattern);
}

TEST_F(MainWindowTest, MenuBarCaptions)
{
    QStringList seen;
    for (QAction* menu : w->menuBar()->actions()) {
        seen << menu->text();
        for (QAction* item : menu->menu()->actions())
            seen << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(seen, (QStringList{"Datei", "Öffnen..", "Speichern..", "-", "Schließen", "OpenGL",
                                 "Auto Rotaion", "Auto Rotaion Y-Achse", "Auto Rotaion OFF",
                                 "Mouse Rotation", "Optionen", "Connect", "Disconnect",
                                 "Lanbrett Konfiguration", "Extras", "Animation ...", "Network ...",
                                 "Effects ...", "Live sound ..."}));
    EXPECT_EQ(w->OpenGL1->data().toInt(), 10);
    EXPECT_EQ(w->OpenGL4->data().toInt(), 40);
    EXPECT_TRUE(w->OpenGL1->isChecked());
}

TEST_F(MainWindowTest, AReleaseTogglesTheCellUnderThePointerAndAlwaysPublishesAndRepaints)
{
    struct Case
    {
        QPoint at;
        Qt::MouseButton button;
        int toggled; // byte index of the selected layer (position 3), or -1 for none
        const char* what;
    } cases[] = {
        {{14, 14}, Qt::LeftButton, 0, "centre of the first cell"},
        {{190, 190}, Qt::RightButton, 63, "right button, last cell"},
        {{4, 10}, Qt::LeftButton, -1, "grey border"},
        {{25, 10}, Qt::LeftButton, -1, "gap"},
        {{1, 1}, Qt::MiddleButton, -1, "margin"},
    };
    w->TrackBar1->setValue(3);
    settle();
    for (const auto& c : cases) {
        const CubeBuffer before = EditCube;
        ViewCube.fill(9);
        paints = 0;
        releaseOnGrid(c.at.x(), c.at.y(), c.button);
        CubeBuffer expected = before;
        if (c.toggled >= 0)
            expected[128 + c.toggled] ^= 1;
        EXPECT_EQ(EditCube, expected) << c.what;
        EXPECT_EQ(ViewCube, EditCube) << c.what << ": published";
        EXPECT_EQ(paints, 0) << c.what << ": the repaint is only scheduled";
        settle();
        EXPECT_GE(paints, 1) << c.what << ": and then happens";
    }
    EXPECT_EQ(lit(), "LED's on: 2");
}

TEST_F(MainWindowTest, PressingOnOneCellAndReleasingOnAnotherTogglesTheSecond)
{
    QTest::mousePress(w->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(14, 14));
    releaseOnGrid(38, 14);
    EXPECT_EQ(EditCube[0], 0);
    EXPECT_EQ(EditCube[1], 1);
}

TEST_F(MainWindowTest, InSoundModeAReleaseChangesAndRepaintsNothing)
{
    windows.sounds->CheckBoxCaptureSndToCube->setChecked(true);
    ViewCube.fill(9);
    settle();
    paints = 0;
    releaseOnGrid(14, 14);
    settle();
    EXPECT_EQ(EditCube[0], 0);
    EXPECT_EQ(ViewCube[0], 9) << "nothing published";
    EXPECT_EQ(paints, 0);
    windows.sounds->CheckBoxCaptureSndToCube->setChecked(false);
    releaseOnGrid(14, 14);
    EXPECT_EQ(EditCube[0], 1);
}

TEST_F(MainWindowTest, WholeCubeButtonsAndTrackBarRepaintAtOnceAndUpdateTheLabels)
{
    auto clickAndCheck = [&](QPushButton* button, const char* label) {
        paints = 0;
        ViewCube.fill(9);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_GE(paints, 1) << button->text().toStdString() << ": repainted before returning";
        EXPECT_EQ(ViewCube, EditCube) << button->text().toStdString();
        EXPECT_EQ(lit(), label) << button->text().toStdString();
    };
    clickAndCheck(w->ButtonLEDOn, "LED's on: 64");
    paints = 0;
    w->TrackBar1->setValue(3);
    EXPECT_EQ(w->Label1->text(), "Layer: 3");
    EXPECT_GE(paints, 1);
    clickAndCheck(w->ButtonClearLayer, "LED's on: 0");
    EXPECT_EQ(CountLitInLayer(2), 0);
    EXPECT_EQ(CountLitInLayer(1), 64);
    EXPECT_EQ(CountLitInLayer(3), 64);
    w->TrackBar1->setValue(2);
    EXPECT_EQ(lit(), "LED's on: 64");
    clickAndCheck(w->ButtonLEDOff, "LED's on: 0");

    QTest::mouseClick(w->ButtonLEDRnd, Qt::LeftButton);
    for (auto v : EditCube)
        ASSERT_LE(v, 1);
    EXPECT_EQ(lit(), QStringLiteral("LED's on: %1").arg(CountLitInLayer(1)));
    EXPECT_EQ(ViewCube, EditCube);
}

TEST_F(MainWindowTest, TimerTickRunsAutoRandomEvenWithTheButtonDisabled)
{
    w->Timer1Timer();
    EXPECT_EQ(EditCube, CubeBuffer{}) << "auto random is off";
    EXPECT_EQ(w->StatusPanel1->text(), "Disconnected");

    w->CheckBoxAutoRnd->setChecked(true);
    w->ButtonLEDRnd->setEnabled(false);
    ViewCube.fill(9);
    paints = 0;
    w->Timer1Timer();
    EXPECT_NE(EditCube, CubeBuffer{});
    EXPECT_EQ(ViewCube, EditCube);
    EXPECT_GE(paints, 1);
    EXPECT_EQ(lit(), QStringLiteral("LED's on: %1").arg(CountLitInLayer(0)));
}

TEST_F(MainWindowTest, HomePagePromptOpensTheAddressOnlyOnYes)
{
    for (bool yes : {false, true}) {
        dialogs.clear();
        dialogs.answers = {yes};
        QTest::mouseClick(w->SmallTitelLabel, Qt::LeftButton);
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_EQ(dialogs.questions[0].caption, AppTitle);
        EXPECT_EQ(dialogs.questions[0].text, "Wollen Sie unsere Homepage besuchen ?");
        EXPECT_EQ(dialogs.openedUrls, yes ? QStringList{HomePageURL} : QStringList{});
    }
}

TEST_F(MainWindowTest, SaveAndLoadThroughTheMenu)
{
    QTemporaryDir dir;
    QTest::mouseClick(w->ButtonLEDOn, Qt::LeftButton);

    dialogs.chosenFiles = {dir.filePath("cube")};
    w->Speichern1->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const auto& save = dialogs.fileRequests[0];
    using Opt = FileDialog::Option;
    EXPECT_EQ(save.kind, FileDialog::Kind::Save);
    EXPECT_EQ(save.filter, "LED-Cube-Project|*.ledp");
    EXPECT_EQ(save.defaultExt, "ledp");
    EXPECT_EQ(save.options, Opt::HideReadOnly | Opt::FileMustExist | Opt::EnableSizing |
                                Opt::OverwritePrompt | Opt::PathMustExist);
    QFile saved(dir.filePath("cube.ledp"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the default extension was added";
    EXPECT_EQ(saved.readAll(), QByteArray(512, '\x01'));

    // A file with values other than 1 shows them lit, and a click clears such a cell.
    QByteArray data(512, '\0');
    data[0] = char(2);
    data[9] = char(255);
    QFile odd(dir.filePath("odd.ledp"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write(data);
    odd.close();
    dialogs.chosenFiles = {odd.fileName()};
    paints = 0;
    w->ffnen1->trigger();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(lit(), "LED's on: 2");
    EXPECT_EQ(ViewCube, EditCube);
    EXPECT_EQ(dialogs.fileRequests.back().kind, FileDialog::Kind::Open);
    EXPECT_EQ(dialogs.fileRequests.back().options,
              Opt::HideReadOnly | Opt::FileMustExist | Opt::EnableSizing);
    releaseOnGrid(14, 14);
    EXPECT_EQ(EditCube[0], 0);
    EXPECT_EQ(EditCube[9], 255);

    // Each dialog offers the name it returned last; a cancel changes nothing.
    const CubeBuffer before = EditCube;
    w->ffnen1->trigger();
    EXPECT_EQ(dialogs.fileRequests.back().fileName, odd.fileName());
    EXPECT_EQ(EditCube, before);
    w->Speichern1->trigger();
    EXPECT_EQ(dialogs.fileRequests.back().fileName, dir.filePath("cube.ledp"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, AnErrorInAHandlerShowsTheErrorBoxAndTheWindowStaysUsable)
{
    EditCube[5] = 1;
    PublishCube();
    const QString missing = QStringLiteral("/nonexistent/vellmoor/x.ledp");
    dialogs.chosenFiles = {missing};
    w->ffnen1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, AppTitle);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Datei %1 kann nicht geöffnet werden. No such file or directory.")
                  .arg(missing));
    EXPECT_EQ(EditCube[5], 1);

    QTest::mouseClick(w->ButtonLEDOn, Qt::LeftButton);
    EXPECT_EQ(lit(), "LED's on: 64");
}

TEST_F(MainWindowTest, SchliessenClosesTheMainWindow)
{
    w->Schlieen1->trigger();
    EXPECT_FALSE(w->isVisible());
}

} // namespace

// The darkest pixel of a widget as drawn: its text or line colour.
static int darkestGrey(const QImage& image, int row = -1)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        if (row >= 0 && y != row)
            continue;
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

TEST_F(MainWindowTest, LitCountIsDrawnInReadableMidGrey)
{
    const QImage label = w->Label2->grab().toImage();
    const int text = darkestGrey(label);
    EXPECT_GE(text, 95) << "grey text, not black";
    EXPECT_LE(text, 125) << "the count must stand out from the background";
}

TEST_F(MainWindowTest, BevelDrawsOnlyASunkenLineAlongItsTop)
{
    const QImage bevel = w->Bevel1->grab().toImage();
    const QColor background = w->Bevel1->palette().color(QPalette::Window);
    ASSERT_GE(bevel.height(), 3);
    for (int x : {0, bevel.width() / 2, bevel.width() - 1}) {
        EXPECT_LT(qGray(bevel.pixel(x, 0)), qGray(background.rgb()) - 30) << "dark line, x " << x;
        EXPECT_GE(qGray(bevel.pixel(x, 1)), qGray(background.rgb())) << "light line, x " << x;
        EXPECT_EQ(bevel.pixel(x, 4), background.rgb()) << "nothing below the line, x " << x;
    }
}

TEST_F(MainWindowTest, PanelCaptionsAreTheirAccessibleNames)
{
    auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(nameOf(w->Panel1), "Controls");
    EXPECT_EQ(nameOf(w->OpenGLPanel), "No OpenGL support!");
    w->OpenGLPanel->setCaption(QStringLiteral("other"));
    EXPECT_EQ(nameOf(w->OpenGLPanel), "other") << "kept in step with the caption";
}
