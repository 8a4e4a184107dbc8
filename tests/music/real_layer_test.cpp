// The music window with the real audio layer: a generated file is opened, played (into the
// layer's silent sink on a machine without sound hardware) and seen on the meter and in the
// cube.
#include "AudioLibrary.h"
#include "CubeModel.h"
#include "RecordingDialogs.h"
#include "TfrmLEDProject.h"
#include "TfrmSounds.h"
#include "fifo_rescue.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}

// Three seconds of 440 Hz, left at half and right at a quarter of full scale, 16-bit stereo
// 44.1 kHz, with an ID3v1 tag after the data.
QByteArray sineWave()
{
    constexpr int rate = 44100, frames = rate * 3;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * 440.0 * i / rate);
        put16(data, int(std::lround(16384 * s)));
        put16(data, int(std::lround(8192 * s)));
    }
    QByteArray file("RIFF");
    put32(file, 36 + data.size());
    file.append("WAVEfmt ");
    put32(file, 16);
    put16(file, 1);
    put16(file, 2);
    put32(file, rate);
    put32(file, rate * 4);
    put16(file, 4);
    put16(file, 16);
    file.append("data");
    put32(file, data.size());
    file.append(data);
    QByteArray tag(128, '\0');
    std::memcpy(tag.data(), "TAGSine", 7);
    std::memcpy(tag.data() + 33, "Generator", 9);
    return file + tag;
}

} // namespace

TEST(RealLayer, PlaysAFileSeenOnTheMeterAndInTheCube)
{
    // No search folder is set: the layer is found beside this executable, as the program
    // finds it beside its own.
    RecordingDialogs dialogs;
    auto main = std::make_unique<TfrmLEDProject>(dialogs);
    auto sounds = std::make_unique<TfrmSounds>(*main, dialogs);
    ASSERT_TRUE(main->ButtonMusik->isEnabled());
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(AudioLib::BASS_GetVersion), &info), 0);
    EXPECT_TRUE(
        std::filesystem::equivalent(info.dli_fname, REAL_LAYER_DIR "/" VELLMOOR_AUDIO_LIBRARY_NAME))
        << info.dli_fname;
    EXPECT_TRUE(AudioLib::HasSoundLaneCalls()) << "the layer built here has every call";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sine.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sineWave());
    file.close();

    dialogs.chosenFiles.push_back(path);
    sounds->ButtonOpenSound->click();
    ASSERT_NE(sounds->soundStream(), 0u);
    EXPECT_EQ(sounds->Label1->text(), "Musik file: sine.wav");
    EXPECT_EQ(sounds->Label2->text(), "Sine\nGenerator");

    ViewCube.fill(2);
    sounds->CheckBoxCaptureSndToCube->setChecked(true);
    sounds->ButtonSndPlay->click();
    const auto lime = QColor(0, 255, 0);
    const auto& meter = sounds->meterImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return meter.pixelColor(100, 0) == lime; }, 2000));
    QTest::qWait(200);
    EXPECT_EQ(meter.pixelColor(160, 0), QColor(Qt::black)); // left at about half
    EXPECT_EQ(meter.pixelColor(40, 12), lime);              // right at about a quarter
    EXPECT_EQ(meter.pixelColor(100, 12), QColor(Qt::black));
    for (int i = 0; i < 2 * LayerBytes; ++i)
        ASSERT_LE(ViewCube[i], 1) << i; // the spectrum reached the first two layers

    sounds->ButtonSndStopp->click();
    sounds->CheckBoxCaptureSndToCube->setChecked(false);
    sounds.reset();
    EXPECT_EQ(AudioLib::AudioLibHandle, nullptr);
}

// A FIFO chosen in the dialog fails to open like any file the layer cannot play, at once.
TEST(RealLayer, AFifoIsRefusedWithoutWaitingForAWriter)
{
    RecordingDialogs dialogs;
    auto main = std::make_unique<TfrmLEDProject>(dialogs);
    auto sounds = std::make_unique<TfrmSounds>(*main, dialogs);
    ASSERT_TRUE(main->ButtonMusik->isEnabled());
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("sine.wav"));
    QFile file(song);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sineWave());
    file.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    dialogs.chosenFiles.push_back(song);
    sounds->ButtonOpenSound->click();
    ASSERT_NE(sounds->soundStream(), 0u);
    sounds->ButtonSndPlay->click();

    vellmoor::audio::testing::FifoRescue rescue(QFile::encodeName(fifo).toStdString());
    dialogs.chosenFiles.push_back(fifo);
    sounds->ButtonOpenSound->click();
    EXPECT_FALSE(rescue.finish()) << "opening waited for a writer";
    EXPECT_EQ(sounds->soundStream(), 0u);
    EXPECT_EQ(sounds->Label1->text(), "Musik file: sine.wav");
    EXPECT_EQ(sounds->Label2->text(), "Sine\nGenerator");
    EXPECT_TRUE(sounds->Timer1->isActive());
}
