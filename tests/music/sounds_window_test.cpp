// The music window against fake audio layers: start-up with usable and unusable layers,
// opening and playing, the meter as drawn, the sound-to-cube step and the capture switch.
#include "AppSettings.h"
#include "CubeModel.h"
#include "FakeLayer.h"
#include "PaintBox.h"
#include "Panel.h"
#include "RecordingDialogs.h"
#include "TfrmLEDProject.h"
#include "TfrmSounds.h"
#include "VellmoorApplication.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace AudioLib;

// Colours in failure messages as #rrggbb rather than raw bytes.
void PrintTo(const QColor& color, std::ostream* out)
{
    *out << color.name(QColor::HexArgb).toStdString();
}

namespace {

std::vector<std::string> g_calls;
void recordCall(const char* line)
{
    g_calls.emplace_back(line);
}

class SoundsWindow : public ::testing::Test
{
protected:
    void start(const char* variant)
    {
        SetAudioLibrarySearchDir(std::string(FAKE_LAYER_ROOT) + "/" + variant);
        main = std::make_unique<TfrmLEDProject>(dialogs);
        dialogs.clear(); // the offscreen platform has no OpenGL, which the main window says
        sounds = std::make_unique<TfrmSounds>(*main, dialogs);
    }
    void TearDown() override
    {
        sounds.reset();
        main.reset();
        SetAudioLibrarySearchDir({});
        SoundCaptureBusy = false;
    }
    // Opens `name` through the window's dialog, as the user would.
    void openFile(const QString& name)
    {
        dialogs.chosenFiles.push_back(name);
        sounds->ButtonOpenSound->click();
    }
    QColor pixel(int x, int y) const { return sounds->meterImage().pixelColor(x, y); }

    RecordingDialogs dialogs;
    std::unique_ptr<TfrmLEDProject> main;
    std::unique_ptr<TfrmSounds> sounds;
};

const QColor Lime(0, 255, 0);
const QColor Black(0, 0, 0);

} // namespace

TEST_F(SoundsWindow, FormIsBuiltAsDesigned)
{
    start("full");
    EXPECT_EQ(sounds->objectName(), "frmSounds");
    EXPECT_EQ(sounds->windowTitle(), "Musik");
    EXPECT_EQ(sounds->size(), QSize(323, 271));
    EXPECT_FALSE(sounds->isVisible());
    EXPECT_EQ(sounds->Label1->text(), "Musik file: - not load -");
    EXPECT_EQ(sounds->Label2->text(), "-");
    EXPECT_EQ(sounds->PaintBox1->size(), QSize(269, 21));
    EXPECT_EQ(sounds->ButtonSndStopp->text(), "Stopp");
    EXPECT_EQ(sounds->ButtonSndStopp->parentWidget(), static_cast<QWidget*>(sounds->GroupBox1));
    EXPECT_EQ(sounds->ButtonCloseFrmSound->geometry(), QRect(236, 232, 75, 25));
    EXPECT_FALSE(sounds->CheckBoxCaptureSndToCube->isChecked());
    EXPECT_FALSE(sounds->Timer1->isActive());
    EXPECT_EQ(sounds->Timer1->interval(), 50);
}

TEST_F(SoundsWindow, UsableLayerIsStartedAndEnablesMusik)
{
    start("full");
    EXPECT_TRUE(main->ButtonMusik->isEnabled());
    EXPECT_EQ(FakeLayer::log(), "Init -1 44100 0 window null\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SoundsWindow, UnusableLayersKeepMusikDisabledSilently)
{
    for (const char* variant : {"empty", "incomplete", "noinit"}) {
        SCOPED_TRACE(variant);
        start(variant);
        EXPECT_FALSE(main->ButtonMusik->isEnabled());
        EXPECT_TRUE(dialogs.messages.empty());
        TearDown();
    }
}

TEST_F(SoundsWindow, AnotherVersionIsRefusedWithTheMessage)
{
    start("v23");
    EXPECT_FALSE(main->ButtonMusik->isEnabled());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, AppTitle);
    EXPECT_EQ(dialogs.messages[0].text,
              "Versions mismatch.\rYou need version 2.4 of bass.dll, pleace download from " +
                  HomePageURL + "download/.");
    EXPECT_EQ(FakeLayer::log().find("Init"), std::string::npos);
}

TEST_F(SoundsWindow, DestroyFreesTheStreamThenTheLayer)
{
    start("full");
    openFile("/music/song.wav");
    g_calls.clear();
    FakeLayer::setSink(recordCall);
    sounds.reset();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"StreamFree 100", "Free"}));
    EXPECT_EQ(AudioLibHandle, nullptr);
}

TEST_F(SoundsWindow, OpeningShowsNameAndTagAndReplacesTheStream)
{
    start("full");
    char tag[128] = "tagThe Title";
    std::memcpy(tag + 33, "The Artist", 10);
    FakeLayer::setTags(tag);
    openFile("/music/song.mp3");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const auto& request = dialogs.fileRequests[0];
    EXPECT_EQ(request.kind, FileDialog::Kind::Open);
    EXPECT_EQ(request.filter, "Streamable files (wav/ogg/mp3)|*.wav;*.mp3;*.ogg");
    EXPECT_EQ(request.options, FileDialog::Options(FileDialog::Option::PathMustExist |
                                                   FileDialog::Option::FileMustExist));
    EXPECT_EQ(sounds->soundStream(), 100u);
    EXPECT_EQ(sounds->Label1->text(), "Musik file: song.mp3");
    EXPECT_EQ(sounds->Label2->text(), "The Title\nThe Artist");

    FakeLayer::setTags(nullptr);
    FakeLayer::clearLog();
    openFile("/music/other.ogg");
    EXPECT_EQ(FakeLayer::log(), "StreamFree 100\nStreamCreateFile 0 /music/other.ogg 0 0 0\n");
    EXPECT_EQ(sounds->soundStream(), 101u);
    EXPECT_EQ(sounds->Label1->text(), "Musik file: other.ogg");
    EXPECT_EQ(sounds->Label2->text(), "\n");
    EXPECT_EQ(SoundTag, Id3v1Block{});
}

namespace {

// The box around everything the label has drawn, in the label's pixels.
QRect inkOf(QLabel* label)
{
    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// File names and tag texts are the user's files' words, shown letter for letter: markup in
// them must neither format the label nor swallow the line break between title and artist.
TEST_F(SoundsWindow, NameAndTagShowAsWrittenNotAsMarkup)
{
    start("full");
    const QString title = QStringLiteral("<b>Live</b> &amp; more");
    const QString artist = QStringLiteral("Tom & <Jerry>");
    char tag[128] = "TAG";
    std::memcpy(tag + 3, title.toLatin1().constData(), title.size());
    std::memcpy(tag + 33, artist.toLatin1().constData(), artist.size());
    FakeLayer::setTags(tag);
    openFile(QStringLiteral("/music/<i>x.mp3"));

    struct Case
    {
        QLabel* label;
        QStringList lines;
    };
    const Case cases[] = {{sounds->Label1, {QStringLiteral("Musik file: <i>x.mp3")}},
                          {sounds->Label2, {title, artist}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        EXPECT_EQ(c.label->text(), c.lines.join(u'\n'));
        // Drawn as plain text, the ink is as wide as the widest line with every character
        // shown and as tall as all its lines; as markup it would be narrower and one line.
        const QFontMetrics metrics(c.label->font());
        int widest = 0;
        for (const QString& line : c.lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const QRect ink = inkOf(c.label);
        EXPECT_NEAR(ink.width(), widest, 3);
        EXPECT_GT(ink.height(), (c.lines.size() - 1) * metrics.lineSpacing());
        EXPECT_LE(ink.height(), c.lines.size() * metrics.lineSpacing());
    }
}

TEST_F(SoundsWindow, CancelChangesNothingAndAFailedOpenKeepsTheLabels)
{
    start("full");
    openFile("/music/song.wav");
    FakeLayer::clearLog();
    openFile(QString()); // cancelled
    EXPECT_EQ(FakeLayer::log(), "");
    EXPECT_EQ(sounds->soundStream(), 100u);

    sounds->ButtonSndPlay->click();
    openFile("/music/unplayable.wav");
    EXPECT_EQ(sounds->soundStream(), 0u);
    EXPECT_EQ(sounds->Label1->text(), "Musik file: song.wav");
    EXPECT_TRUE(sounds->Timer1->isActive());

    FakeLayer::clearLog();
    sounds->ButtonSndStopp->click(); // no stream: "Stopp" does nothing at all
    sounds->ButtonSndPlay->click();
    EXPECT_EQ(FakeLayer::log(), "");
    EXPECT_TRUE(sounds->Timer1->isActive());
}

TEST_F(SoundsWindow, PlayRestartsAndRunsTheTimerStoppStopsBoth)
{
    start("full");
    sounds->ButtonSndPlay->click();
    EXPECT_FALSE(sounds->Timer1->isActive());
    openFile("/music/song.wav");
    EXPECT_FALSE(sounds->Timer1->isActive()); // a new stream waits for "Play"
    FakeLayer::clearLog();
    sounds->ButtonSndPlay->click();
    sounds->ButtonSndPlay->click();
    EXPECT_TRUE(sounds->Timer1->isActive());
    sounds->ButtonSndStopp->click();
    EXPECT_FALSE(sounds->Timer1->isActive());
    EXPECT_EQ(FakeLayer::log(), "ChannelPlay 100 1\nChannelPlay 100 1\nChannelStop 100\n");
}

TEST_F(SoundsWindow, MeterDrawsBarsOnlyInTheirRows)
{
    start("full");
    openFile("/music/song.wav");
    EXPECT_EQ(pixel(0, 0).alpha(), 0); // nothing before the first tick
    FakeLayer::setLevel((32768u << 16) | 16384u);
    sounds->Timer1Timer();
    for (int y = 0; y < 21; ++y) {
        SCOPED_TRACE(y);
        if (y < 8) {
            EXPECT_EQ(pixel(0, y), Lime);
            EXPECT_EQ(pixel(133, y), Lime);
            EXPECT_EQ(pixel(134, y), Black);
            EXPECT_EQ(pixel(268, y), Black);
        } else if (y >= 12 && y < 20) {
            EXPECT_EQ(pixel(0, y), Lime);
            EXPECT_EQ(pixel(268, y), Lime);
        } else {
            EXPECT_EQ(pixel(0, y).alpha(), 0);
            EXPECT_EQ(pixel(268, y).alpha(), 0);
        }
    }
}

// The meter leaves rows 8 to 11 and row 20 undrawn: the panel's own grey shows there.
TEST_F(SoundsWindow, PanelGreyShowsBetweenTheBars)
{
    start("full");
    openFile("/music/song.wav");
    FakeLayer::setLevel((32768u << 16) | 32768u);
    sounds->Timer1Timer();
    const QImage shown = sounds->Panel1->grab().toImage();
    const auto at = [&](int x, int y) {
        return shown.pixelColor(sounds->PaintBox1->mapTo(sounds->Panel1, QPoint(x, y)));
    };
    const QColor clGray(128, 128, 128);
    for (int x : {0, 134, 268}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 0), Lime);
        EXPECT_EQ(at(x, 19), Lime);
        for (int y : {8, 11, 20})
            EXPECT_EQ(at(x, y), clGray) << y;
    }
}

TEST_F(SoundsWindow, SilenceAndAFailedLevelCallDrawTwoBlackBars)
{
    start("full");
    openFile("/music/song.wav");
    for (std::uint32_t level : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(level);
        FakeLayer::setLevel(0xFFFEFFFEu); // over full scale: clipped, full bars
        sounds->Timer1Timer();
        EXPECT_EQ(pixel(268, 0), Lime);
        EXPECT_EQ(pixel(268, 19), Lime);
        FakeLayer::setLevel(level);
        sounds->Timer1Timer();
        EXPECT_EQ(pixel(0, 0), Black);
        EXPECT_EQ(pixel(0, 19), Black);
    }
}

TEST_F(SoundsWindow, CaptureSwitchesTheEditingControlsAndCaption)
{
    start("full");
    QWidget* controls[] = {main->ButtonLEDOn, main->ButtonLEDOff, main->ButtonLEDRnd,
                           main->ButtonClearLayer, main->TrackBar1};
    const CubeBuffer before = ViewCube;
    sounds->CheckBoxCaptureSndToCube->setChecked(true);
    for (QWidget* c : controls)
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(main->CheckBoxAutoRnd->isEnabled());
    EXPECT_TRUE(main->ButtonMusik->isEnabled());
    EXPECT_EQ(main->windowTitle(), "Codename: Vellmoor (- Soundmode -)");
    EXPECT_EQ(ViewCube, before);

    sounds->CheckBoxCaptureSndToCube->setChecked(false);
    for (QWidget* c : controls)
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(main->windowTitle(), AppTitle);
}

TEST_F(SoundsWindow, GridIgnoresClicksWhileCapturing)
{
    start("full");
    ClearCube();
    const int x = 4 + 24 * 2 + 10, y = 4 + 24 * 3 + 10; // row 3, column 2
    sounds->CheckBoxCaptureSndToCube->setChecked(true);
    main->PaintBox1MouseUp(Qt::LeftButton, {}, x, y);
    EXPECT_EQ(EditCube, CubeBuffer{});
    sounds->CheckBoxCaptureSndToCube->setChecked(false);
    main->PaintBox1MouseUp(Qt::LeftButton, {}, x, y);
    EXPECT_EQ(EditCube[CubeIndex(main->SelectedLayer(), 3, 2)], 1);
}

namespace {

// Every odd magnitude is 1.0, which would light a full row if a band read it by mistake.
SpectrumBuffer spectrumFor(const float (&even)[8])
{
    SpectrumBuffer s{};
    s.fill(1.0f);
    for (int b = 0; b < 8; ++b)
        s[2 * b] = even[b];
    return s;
}

} // namespace

TEST_F(SoundsWindow, CaptureStepSendsTheSpectrumIntoTheFrontLayer)
{
    start("full");
    openFile("/music/song.wav");
    ViewCube.fill(0);
    ViewCube[CubeIndex(0, 5, 5)] = 1;
    const CubeBuffer editBefore = EditCube;
    // h per band: 0, 1, 2, 4, 9, 5, 0, 3 → rows 6, 2, 1, 0, 7, 0, 6, 0.
    const auto spectrum = spectrumFor({0.0f, 0.01f, 0.02f, 0.04f, 0.09f, 0.05f, 0.0f, 0.03f});
    FakeLayer::setData(spectrum.data(), 2048);

    sounds->Timer1Timer(); // capture off: no step
    EXPECT_EQ(ViewCube[CubeIndex(0, 5, 5)], 1);
    EXPECT_EQ(ViewCube[CubeIndex(1, 5, 5)], 0);

    sounds->CheckBoxCaptureSndToCube->setChecked(true);
    sounds->Timer1Timer();
    const int rows[8] = {6, 2, 1, 0, 7, 0, 6, 0};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(ViewCube[CubeIndex(0, r, c)], rows[r] != 0 && c <= rows[r] ? 1 : 0)
                << r << "/" << c;
    EXPECT_EQ(ViewCube[CubeIndex(1, 5, 5)], 1); // the old front layer moved one back
    EXPECT_EQ(EditCube, editBefore);
    EXPECT_FALSE(SoundCaptureBusy);
}

TEST_F(SoundsWindow, NoSpectrumOrABusyStepLeavesTheCubeAlone)
{
    start("full");
    openFile("/music/song.wav");
    sounds->CheckBoxCaptureSndToCube->setChecked(true);
    const auto spectrum = spectrumFor({0, 0, 0, 0, 0, 0, 0, 0});
    ViewCube.fill(1);
    for (std::uint32_t result : {0u, 0xFFFFFFFFu}) {
        FakeLayer::setData(spectrum.data(), result);
        sounds->Timer1Timer();
        EXPECT_EQ(ViewCube[CubeIndex(7, 7, 7)], 1) << result;
    }
    FakeLayer::setData(spectrum.data(), 2048);
    SoundCaptureBusy = true;
    sounds->Timer1Timer();
    EXPECT_EQ(ViewCube[CubeIndex(7, 7, 7)], 1);
    SoundCaptureBusy = false;
    openFile("/music/unplayable.wav"); // no stream: the data call fails
    sounds->Timer1Timer();
    EXPECT_EQ(ViewCube[CubeIndex(7, 7, 7)], 1);
}

TEST_F(SoundsWindow, EightTicksReplaceThePreviousPicture)
{
    start("full");
    openFile("/music/song.wav");
    sounds->CheckBoxCaptureSndToCube->setChecked(true);
    ViewCube.fill(2); // the editor never writes 2
    const auto spectrum = spectrumFor({0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f});
    FakeLayer::setData(spectrum.data(), 2048);
    for (int tick = 0; tick < 8; ++tick) {
        sounds->Timer1Timer();
        EXPECT_EQ(ViewCube[CubeIndex(7, 0, 7)], tick < 7 ? 2 : 0) << tick;
    }
    for (int i = 0; i < CubeBytes; ++i)
        ASSERT_EQ(ViewCube[i], (i % 8) <= 1 ? 1 : 0) << i;
}

TEST_F(SoundsWindow, OkHidesTheWindowAndTheMusicGoesOn)
{
    start("full");
    openFile("/music/song.wav");
    main->ButtonMusik->click();
    EXPECT_TRUE(sounds->isVisible());
    const QPoint offCentre = sounds->frameGeometry().center() - main->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);
    sounds->ButtonSndPlay->click();
    FakeLayer::clearLog();
    sounds->ButtonCloseFrmSound->click();
    EXPECT_FALSE(sounds->isVisible());
    EXPECT_TRUE(sounds->Timer1->isActive());
    EXPECT_EQ(FakeLayer::log(), "");
}
