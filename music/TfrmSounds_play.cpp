// The music window at work: opening and playing a file, the level meter, the sound-to-cube
// step and the capture switch.
#include "TfrmSounds.h"

#include "AppSettings.h"
#include "AudioLibrary.h"
#include "CubeModel.h"
#include "PaintBox.h"
#include "ShownPattern.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

using namespace AudioLib;

bool SoundCaptureBusy = false;
Id3v1Block SoundTag{};

void TfrmSounds::ButtonOpenSoundClick()
{
    OpenDialog1.filter = QStringLiteral("Streamable files (wav/ogg/mp3)|*.wav;*.mp3;*.ogg");
    OpenDialog1.options = FileDialog::Option::PathMustExist | FileDialog::Option::FileMustExist;
    if (!OpenDialog1.execute(m_dialogs, this))
        return;
    // The window holds one stream handle at a time. The old stream is freed before the handle is
    // overwritten, because afterwards nothing here could name it any more.
    if (FSoundStream != 0)
        BASS_StreamFree(FSoundStream);
    // The byte array has a name so that its data outlives the call that reads the path through
    // constData().
    const QByteArray file = QFile::encodeName(OpenDialog1.fileName);
    FSoundStream = BASS_StreamCreateFile(0, file.constData(), 0, 0, 0);
    if (FSoundStream == 0)
        return;
    Label1->setText(
        QStringLiteral("Musik file: %1").arg(QFileInfo(OpenDialog1.fileName).fileName()));
    ReadId3v1Tag(FSoundStream, SoundTag);
    // A Qt label breaks lines at '\n' only, not at a carriage return.
    Label2->setText(QString::fromLatin1(Id3v1LabelText(SoundTag)));
}

void TfrmSounds::ReadId3v1Tag(std::uint32_t stream, Id3v1Block& block)
{
    ParseId3v1(BASS_ChannelGetTags(stream, VELLMOOR_AUDIO_TAG_ID3), block);
}

void TfrmSounds::ButtonSndPlayClick()
{
    if (FSoundStream == 0)
        return;
    // The 1 asks for a restart, so Play begins at the start of the file instead of resuming.
    BASS_ChannelPlay(FSoundStream, 1);
    Timer1->start();
}

void TfrmSounds::ButtonSndStoppClick()
{
    if (FSoundStream == 0)
        return;
    BASS_ChannelStop(FSoundStream);
    Timer1->stop();
}

void TfrmSounds::Timer1Timer()
{
    const ChannelLevels lv = SplitLevel(BASS_ChannelGetLevel(FSoundStream));
    DrawLevelMeter(PaintBox1, lv.left, lv.right);
    SoundToCubeStep();
}

// Draws into m_meterImage, not onto the widget. update() only requests a repaint, and
// showMeterImage copies the picture from the image.
void TfrmSounds::DrawLevelMeter(PaintBox* box, std::uint16_t left, std::uint16_t right)
{
    const int w = box->width();
    const LevelMeterLayout m = LayoutLevelMeter(w, box->height(), left, right);
    QPainter painter(&m_meterImage);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const auto bar = [&](int top, int bottom, int length) {
        // A bar longer than the box is cut: with w = 100 and length = 120, lit is 100 and the
        // black rest has width 0.
        const int lit = std::min(length, w);
        painter.fillRect(0, top, lit, bottom - top, QColor(0, 255, 0));
        painter.fillRect(lit, top, w - lit, bottom - top, Qt::black);
    };
    bar(m.upperTop, m.upperBottom, m.leftLength);
    bar(m.lowerTop, m.lowerBottom, m.rightLength);
    painter.end();
    box->update();
}

void TfrmSounds::showMeterImage(QPainter& painter)
{
    painter.drawImage(0, 0, m_meterImage);
}

void TfrmSounds::SoundToCubeStep()
{
    if (!CheckBoxCaptureSndToCube->isChecked() || SoundCaptureBusy)
        return;
    const std::uint32_t got =
        BASS_ChannelGetData(FSoundStream, m_spectrum.data(), VELLMOOR_AUDIO_DATA_FFT512);
    // Without new data the cube keeps its last picture and does not scroll.
    if (got == 0 || got == VELLMOOR_AUDIO_ERROR)
        return;
    // Held across ViewCubeChanged, so a step started from inside that call returns at the check
    // above.
    SoundCaptureBusy = true;
    // The step works on a copy and stores it back in one assignment. Scrolling comes before
    // filling, otherwise the old front layer would be overwritten before it could move back.
    m_work = ViewCube;
    ScrollCubeBack(m_work);
    FillFrontLayer(m_work, BandsFromSpectrum(m_spectrum));
    ViewCube = m_work;
    ViewCubeChanged();
    SoundCaptureBusy = false;
}

void TfrmSounds::CheckBoxCaptureSndToCubeClick()
{
    const bool capture = CheckBoxCaptureSndToCube->isChecked();
    m_main.TrackBar1->setEnabled(!capture);
    m_main.updateCubeButtons();
    m_main.setWindowTitle(capture ? AppTitle + QStringLiteral(" (- Soundmode -)") : AppTitle);
}
