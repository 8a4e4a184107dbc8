#pragma once

#include "FileDialog.h"
#include "SoundMath.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

class PaintBox;
class Panel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;
class TfrmLEDProject;
class UserDialogs;

// True while a sound-to-cube step runs; keeps a tick from entering another one.
extern bool SoundCaptureBusy;
// The ID3v1 tag of the file opened last, or zeros when it had none.
extern Id3v1Block SoundTag;

// Where the version message sends the user for a matching audio layer.
QString AudioLayerDownloadURL();

// The music window: plays one sound file through the audio layer, shows its level and, while
// "Capture Sound to Cube" is ticked, sends its spectrum through the cube in the 3D view.
class TfrmSounds : public QWidget
{
    Q_OBJECT
public:
    // Later: the audio layer's start (loading it, opening the output device) is left to
    // startSound, so the program's first screen need not wait for it.
    enum class SoundStart
    {
        Now,
        Later
    };

    TfrmSounds(TfrmLEDProject& mainWindow, UserDialogs& dialogs, QWidget* parent = nullptr,
               SoundStart start = SoundStart::Now);
    ~TfrmSounds() override;
    // Loads the audio layer and opens the output device; "Musik ..." is enabled once that
    // succeeded. Part of FormCreate unless the start was left for later.
    void startSound();

    // Components, named as in the form design.
    QPushButton* ButtonCloseFrmSound = nullptr;
    FileDialog OpenDialog1{FileDialog::Kind::Open};
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* ButtonOpenSound = nullptr;
    QPushButton* ButtonSndPlay = nullptr;
    QPushButton* ButtonSndStopp = nullptr;
    QLabel* Label1 = nullptr;
    Panel* Panel1 = nullptr;
    PaintBox* PaintBox1 = nullptr;
    QTimer* Timer1 = nullptr;
    QCheckBox* CheckBoxCaptureSndToCube = nullptr;
    QLabel* Label2 = nullptr;

    // Handlers, named after component and event.
    void FormCreate();
    void FormDestroy();
    void ButtonCloseFrmSoundClick();
    void ButtonOpenSoundClick();
    void ButtonSndPlayClick();
    void ButtonSndStoppClick();
    void Timer1Timer();
    void CheckBoxCaptureSndToCubeClick();

    void DrawLevelMeter(PaintBox* box, std::uint16_t left, std::uint16_t right);
    static void ReadId3v1Tag(std::uint32_t stream, Id3v1Block& block);

    std::uint32_t soundStream() const { return FSoundStream; }
    // What the level meter has drawn so far; rows never drawn stay transparent.
    const QImage& meterImage() const { return m_meterImage; }

protected:
    // Centres the window on the main window the first time it appears.
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void wireHandlers();
    void SoundToCubeStep();
    void showMeterImage(QPainter& painter);

    TfrmLEDProject& m_main;
    UserDialogs& m_dialogs;
    std::uint32_t FSoundStream = 0;
    QImage m_meterImage;
    SpectrumBuffer m_spectrum{};
    CubeBuffer m_work{};
    bool m_placed = false;
    bool m_soundLater = false;
};
