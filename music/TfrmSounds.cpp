// The music window: its components, start-up and shutdown. Playback, the meter and the
// sound-to-cube step are in TfrmSounds_play.cpp.
#include "TfrmSounds.h"

#include "AppSettings.h"
#include "AudioLibrary.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "PaintBox.h"
#include "Panel.h"
#include "TfrmLEDProject.h"
#include "UserDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

using namespace AudioLib;
using form::button;
using form::named;

namespace {

constexpr int ClientWidth = 323;
constexpr int ClientHeight = 271;
constexpr int TimerInterval = 50;
constexpr std::uint32_t RequiredVersion = 0x0204;

// The labels show file names and tag texts, which come from outside: never as markup.
QLabel* centredLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

} // namespace

QString AudioLayerDownloadURL()
{
    return HomePageURL + QStringLiteral("download/");
}

TfrmSounds::TfrmSounds(TfrmLEDProject& mainWindow, UserDialogs& dialogs, QWidget* parent,
                       SoundStart start)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_main(mainWindow), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmSounds"));
    setWindowTitle(QStringLiteral("Musik"));
    QFont formFont;
    formFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")});
    formFont.setPixelSize(11);
    setFont(formFont);
    setFixedSize(ClientWidth, ClientHeight);
    buildComponents();
    wireHandlers();
    m_main.attachSoundsWindow(this, CheckBoxCaptureSndToCube);
    m_soundLater = start == SoundStart::Later;
    runGuarded([this] { FormCreate(); });
}

TfrmSounds::~TfrmSounds()
{
    FormDestroy();
}

void TfrmSounds::buildComponents()
{
    // The window has a fixed size, so the "OK" button's anchoring to the right and bottom
    // edges never moves it.
    ButtonCloseFrmSound =
        button(this, "ButtonCloseFrmSound", QStringLiteral("OK"), {236, 232, 75, 25});
    GroupBox1 = named(new QGroupBox(this), "GroupBox1");
    GroupBox1->setGeometry(8, 8, 305, 209);
    ButtonOpenSound =
        button(GroupBox1, "ButtonOpenSound", QStringLiteral("Open Sound ..."), {16, 136, 105, 25});
    ButtonSndPlay = button(GroupBox1, "ButtonSndPlay", QStringLiteral("Play"), {180, 136, 49, 25});
    ButtonSndStopp =
        button(GroupBox1, "ButtonSndStopp", QStringLiteral("Stopp"), {236, 136, 49, 25});
    Label1 = centredLabel(GroupBox1, "Label1", QStringLiteral("Musik file: - not load -"),
                          {16, 16, 265, 13});

    // Outer raised bevel 1, border 2, inner lowered bevel 1: a 269 x 21 client area.
    Panel1 = named(new Panel(GroupBox1), "Panel1");
    Panel1->setGeometry(12, 88, 277, 29);
    // clGray; Qt::gray would be a lighter (160, 160, 164) between the meter bars.
    Panel1->setColor(QColor(128, 128, 128));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    auto* innerBevel = new QFrame(Panel1);
    innerBevel->setGeometry(3, 3, 271, 23);
    innerBevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    innerBevel->setLineWidth(1);
    PaintBox1 = named(new PaintBox(Panel1), "PaintBox1");
    PaintBox1->setAccessibleName(QStringLiteral("Level"));
    PaintBox1->setAccessibleDescription(
        QStringLiteral("Sound level: left channel above, right channel below"));
    PaintBox1->setGeometry(4, 4, 269, 21);
    m_meterImage = QImage(PaintBox1->size(), QImage::Format_ARGB32);
    m_meterImage.fill(Qt::transparent);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    CheckBoxCaptureSndToCube =
        named(new QCheckBox(QStringLiteral("Capture Sound to Cube"), GroupBox1),
              "CheckBoxCaptureSndToCube");
    CheckBoxCaptureSndToCube->setGeometry(96, 176, 149, 17);

    Label2 = centredLabel(GroupBox1, "Label2", QStringLiteral("-"), {16, 36, 265, 41});
    QFont bold = font();
    bold.setBold(true);
    Label2->setFont(bold);
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 102, 204)); // the system's hot-track colour
    Label2->setPalette(pal);
}

void TfrmSounds::wireHandlers()
{
    using T = TfrmSounds;
    connectHandler(ButtonCloseFrmSound, &QPushButton::clicked, this, &T::ButtonCloseFrmSoundClick);
    connectHandler(ButtonOpenSound, &QPushButton::clicked, this, &T::ButtonOpenSoundClick);
    connectHandler(ButtonSndPlay, &QPushButton::clicked, this, &T::ButtonSndPlayClick);
    connectHandler(ButtonSndStopp, &QPushButton::clicked, this, &T::ButtonSndStoppClick);
    connectHandler(Timer1, &QTimer::timeout, this, &T::Timer1Timer);
    connectHandler(CheckBoxCaptureSndToCube, &QCheckBox::toggled, this,
                   &T::CheckBoxCaptureSndToCubeClick);
    // The paint box has no paint handler of its own; it only shows what the meter drew.
    connectHandler(PaintBox1, &PaintBox::paint, this, &T::showMeterImage);
}

void TfrmSounds::FormCreate()
{
    Timer1->stop();
    Timer1->setInterval(TimerInterval);
    m_main.ButtonMusik->setEnabled(false);
    if (!m_soundLater)
        startSound();
}

void TfrmSounds::startSound()
{
    if (!LoadAudioLibrary({}))
        return;
    if ((BASS_GetVersion() >> 16) != RequiredVersion) {
        m_dialogs.showPlainMessage(
            this, QStringLiteral("Versions mismatch.\rYou need version %1 of bass.dll, pleace "
                                 "download from ")
                          .arg(QStringLiteral("2.4")) +
                      AudioLayerDownloadURL() + u'.');
        return;
    }
    void* owner = reinterpret_cast<void*>(winId());
    if (BASS_Init(-1, 44100, 0, owner, nullptr))
        m_main.ButtonMusik->setEnabled(true);
}

void TfrmSounds::FormDestroy()
{
    if (FSoundStream != 0)
        BASS_StreamFree(FSoundStream);
    FSoundStream = 0;
    UnloadAudioLibrary();
}

void TfrmSounds::ButtonCloseFrmSoundClick()
{
    hide();
}

void TfrmSounds::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placed || event->spontaneous())
        return;
    m_placed = true;
    const QRect main = m_main.frameGeometry();
    const QRect own = frameGeometry();
    move(main.x() + (main.width() - own.width()) / 2,
         main.y() + (main.height() - own.height()) / 2);
}
