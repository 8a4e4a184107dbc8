#include "TfrmNetwork.h"

#include "ChannelMapBox.h"
#include "CubeModel.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "NetworkStatusLines.h"
#include "PaintBox.h"
#include "ProgramSettings.h"
#include "ShownPattern.h"
#include "TfrmLEDProject.h"
#include "UniverseRange.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using form::named;
using lightnet::Protocol;

namespace {

constexpr int StatusIntervalMs = 250;
// Another program that held a port may let go at any time; a few seconds between tries keeps
// the cost of a port that stays taken unnoticeable.
constexpr int BindRetryIntervalMs = 2500;

QSpinBox* spin(const char* name, int low, int high)
{
    auto* box = named(new QSpinBox, name);
    box->setRange(low, high);
    // One change when the user is done typing, not one per digit.
    box->setKeyboardTracking(false);
    return box;
}

lightnet::LedFrame viewedFrame()
{
    lightnet::LedFrame leds{};
    std::transform(ViewCube.begin(), ViewCube.end(), leds.begin(),
                   [](std::uint8_t b) { return std::uint8_t{b != 0}; });
    return leds;
}

} // namespace

TfrmNetwork::TfrmNetwork(TfrmLEDProject& mainWindow, const NetworkPorts& ports, QWidget* parent)
    : QWidget(parent, Qt::Window), m_main(mainWindow), m_ports(ports),
      m_e131(new lightnet::E131Receiver(this)), m_artNet(new lightnet::ArtNetReceiver(this)),
      m_ddp(new lightnet::DdpReceiver(this))
{
    setObjectName(QStringLiteral("frmNetwork"));
    setWindowTitle(QStringLiteral("Network"));
    m_clock.start();
    {
        QSettings s = programSettings();
        m_settings = NetworkSettings::load(s);
    }
    m_sender = new lightnet::LightSender(m_settings.cid, this);
    // With Send and Receive of one protocol on, our own output must not come back as a frame.
    m_e131->setOwnCid(m_settings.cid);
    m_artNet->setOwnSendPort(m_sender->localPort());
    m_ddp->setOwnSendPort(m_sender->localPort());
    buildComponents();
    wireHandlers();
    showSettings();
    for (lightnet::LightReceiver* r : {static_cast<lightnet::LightReceiver*>(m_e131),
                                       static_cast<lightnet::LightReceiver*>(m_artNet),
                                       static_cast<lightnet::LightReceiver*>(m_ddp)}) {
        connect(r, &lightnet::LightReceiver::frameReceived, this, &TfrmNetwork::frameArrived);
        r->setMap(m_settings.map);
    }
    m_sender->setMap(m_settings.map);
    applyMulticast();
    m_e131->setUniverse(static_cast<std::uint16_t>(m_settings.e131Universe));
    m_artNet->setPortAddress(static_cast<std::uint16_t>(m_settings.artNetPortAddress));
    startReceiver(*m_e131, m_settings.receiveE131, m_ports.e131);
    startReceiver(*m_artNet, m_settings.receiveArtNet, m_ports.artNet);
    startReceiver(*m_ddp, m_settings.receiveDdp, m_ports.ddp);
    // The first frame goes out from the event loop: the program may still be opening the
    // pattern it starts with (see holdSending).
    configureSender();
    showStatus();
}

TfrmNetwork::~TfrmNetwork()
{
    // E1.31 receivers drop us at once instead of holding the last frame for their timeout.
    if (m_settings.send && m_sendError.isEmpty())
        m_sender->endStream();
}

void TfrmNetwork::buildComponents()
{
    auto* layout = new QVBoxLayout(this);

    ReceiveGroup = named(new QGroupBox(QStringLiteral("Receive")), "ReceiveGroup");
    auto* in = new QGridLayout(ReceiveGroup);
    CheckBoxE131 = named(new QCheckBox(QStringLiteral("Receive E1.31 (sACN)")), "CheckBoxE131");
    SpinE131Universe =
        spin("SpinE131Universe", lightnet::E131FirstUniverse, lightnet::E131LastUniverse);
    SpinE131Universe->setPrefix(QStringLiteral("Universe "));
    LabelE131Status = named(new QLabel, "LabelE131Status");
    CheckBoxArtNet = named(new QCheckBox(QStringLiteral("Receive Art-Net")), "CheckBoxArtNet");
    SpinArtNetUniverse = spin("SpinArtNetUniverse", 0, lightnet::ArtNetMaxPortAddress);
    SpinArtNetUniverse->setPrefix(QStringLiteral("Port-address "));
    LabelArtNetStatus = named(new QLabel, "LabelArtNetStatus");
    CheckBoxDdp = named(new QCheckBox(QStringLiteral("Receive DDP")), "CheckBoxDdp");
    LabelDdpStatus = named(new QLabel, "LabelDdpStatus");
    ComboInterface = named(new QComboBox, "ComboInterface");
    ComboInterface->addItem(QStringLiteral("System's choice"), QString());
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (i.flags().testFlag(QNetworkInterface::IsUp))
            ComboInterface->addItem(i.humanReadableName(), i.name());
    in->addWidget(CheckBoxE131, 0, 0);
    in->addWidget(SpinE131Universe, 0, 1);
    in->addWidget(LabelE131Status, 1, 0, 1, 2);
    auto* interfaceRow = new QFormLayout;
    interfaceRow->addRow(QStringLiteral("Multicast interface"), ComboInterface);
    in->addLayout(interfaceRow, 2, 0, 1, 2);
    in->addWidget(CheckBoxArtNet, 3, 0);
    in->addWidget(SpinArtNetUniverse, 3, 1);
    in->addWidget(LabelArtNetStatus, 4, 0, 1, 2);
    in->addWidget(CheckBoxDdp, 5, 0);
    in->addWidget(LabelDdpStatus, 6, 0, 1, 2);
    layout->addWidget(ReceiveGroup);

    SendGroup = named(new QGroupBox(QStringLiteral("Send")), "SendGroup");
    auto* out = new QFormLayout(SendGroup);
    CheckBoxSend = named(new QCheckBox(QStringLiteral("Send")), "CheckBoxSend");
    ComboSendProtocol = named(new QComboBox, "ComboSendProtocol");
    for (Protocol p : {Protocol::E131, Protocol::ArtNet, Protocol::Ddp})
        ComboSendProtocol->addItem(lightnet::ProtocolName(p), static_cast<int>(p));
    EditSendTarget = named(new QLineEdit, "EditSendTarget");
    EditSendTarget->setMaxLength(255);
    SpinSendUniverse =
        spin("SpinSendUniverse", lightnet::E131FirstUniverse, lightnet::E131LastUniverse);
    LabelSendStatus = named(new QLabel, "LabelSendStatus");
    out->addRow(CheckBoxSend);
    out->addRow(QStringLiteral("Protocol"), ComboSendProtocol);
    out->addRow(QStringLiteral("Target address"), EditSendTarget);
    out->addRow(QStringLiteral("Universe"), SpinSendUniverse);
    out->addRow(LabelSendStatus);
    layout->addWidget(SendGroup);

    m_mapBox = new ChannelMapBox;
    MapGroup = m_mapBox;
    ComboMapPreset = m_mapBox->ComboMapPreset;
    SpinStartChannel = m_mapBox->SpinStartChannel;
    ComboChannelsPerLed = m_mapBox->ComboChannelsPerLed;
    ComboCorner = m_mapBox->ComboCorner;
    ComboOrder = m_mapBox->ComboOrder;
    ComboZigZag = m_mapBox->ComboZigZag;
    SpinRed = m_mapBox->SpinRed;
    SpinGreen = m_mapBox->SpinGreen;
    SpinBlue = m_mapBox->SpinBlue;
    LabelMapWords = m_mapBox->LabelMapWords;
    ButtonIdentify = m_mapBox->ButtonIdentify;
    layout->addWidget(MapGroup);

    LabelMessage = named(new QLabel, "LabelMessage");
    LabelMessage->setWordWrap(true);
    LabelMessage->setTextFormat(Qt::PlainText);
    LabelMessage->setStyleSheet(QStringLiteral("color: #b00000"));
    LabelMessage->hide();
    layout->addWidget(LabelMessage);
    layout->addStretch();
    // A status line names what came in (a source's name of up to 64 characters, an address):
    // it wraps, and what cannot wrap is cut at the window's edge rather than widening it.
    for (QLabel* label : {LabelE131Status, LabelArtNetStatus, LabelDdpStatus, LabelSendStatus}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(StatusIntervalMs);
    SendTimer = named(new QTimer(this), "SendTimer");
    SendTimer->setSingleShot(true);
    // A coarse timer may wake a little early, and the pacer would then wait a whole interval.
    SendTimer->setTimerType(Qt::PreciseTimer);
    RetryTimer = named(new QTimer(this), "RetryTimer");
    RetryTimer->setInterval(BindRetryIntervalMs);
    IdentifyTimer = named(new QTimer(this), "IdentifyTimer");
    IdentifyTimer->setInterval(IdentifyStepMs);
}

void TfrmNetwork::wireHandlers()
{
    using T = TfrmNetwork;
    // The boxes act on every change of state: a click, the keyboard, or an assistive tool's
    // "Toggle", which does not click.
    connectHandler(CheckBoxE131, &QCheckBox::toggled, this, &T::CheckBoxE131Click);
    connectHandler(SpinE131Universe, &QSpinBox::valueChanged, this, &T::SpinE131UniverseChange);
    connectHandler(CheckBoxArtNet, &QCheckBox::toggled, this, &T::CheckBoxArtNetClick);
    connectHandler(SpinArtNetUniverse, &QSpinBox::valueChanged, this, &T::SpinArtNetUniverseChange);
    connectHandler(CheckBoxDdp, &QCheckBox::toggled, this, &T::CheckBoxDdpClick);
    connectHandler(ComboInterface, &QComboBox::currentIndexChanged, this, &T::ComboInterfaceChange);
    connectHandler(CheckBoxSend, &QCheckBox::toggled, this, &T::CheckBoxSendClick);
    connectHandler(ComboSendProtocol, &QComboBox::currentIndexChanged, this,
                   &T::ComboSendProtocolChange);
    connectHandler(EditSendTarget, &QLineEdit::editingFinished, this, &T::EditSendTargetExit);
    connectHandler(SpinSendUniverse, &QSpinBox::valueChanged, this, &T::SpinSendUniverseChange);
    connectHandler(Timer1, &QTimer::timeout, this, &T::Timer1Timer);
    connectHandler(SendTimer, &QTimer::timeout, this, &T::SendTimerTimer);
    connectHandler(&ShownPattern::instance(), &ShownPattern::changed, this, &T::SendTimerTimer);
    connectHandler(RetryTimer, &QTimer::timeout, this, &T::RetryTimerTimer);
    connectHandler(ComboMapPreset, &QComboBox::currentIndexChanged, this, &T::ComboMapPresetChange);
    connectHandler(SpinStartChannel, &QSpinBox::valueChanged, this, &T::MapControlChange);
    for (QComboBox* box : {ComboChannelsPerLed, ComboCorner, ComboOrder, ComboZigZag})
        connectHandler(box, &QComboBox::currentIndexChanged, this, &T::MapControlChange);
    for (QSpinBox* box : {SpinRed, SpinGreen, SpinBlue})
        connectHandler(box, &QSpinBox::valueChanged, this, &T::MapControlChange);
    connectHandler(ButtonIdentify, &QPushButton::toggled, this, &T::ButtonIdentifyToggle);
    connectHandler(IdentifyTimer, &QTimer::timeout, this, &T::IdentifyTimerTimer);
    connectHandler(&m_main, &TfrmLEDProject::previewEnded, this, &T::mainPreviewEnded);
}

void TfrmNetwork::showSettings()
{
    // The handlers would take the values back into the settings one by one and start what the
    // constructor starts once.
    const QSignalBlocker quiet[] = {
        QSignalBlocker(CheckBoxE131),   QSignalBlocker(SpinE131Universe),
        QSignalBlocker(CheckBoxArtNet), QSignalBlocker(SpinArtNetUniverse),
        QSignalBlocker(CheckBoxDdp),    QSignalBlocker(ComboInterface),
        QSignalBlocker(CheckBoxSend),   QSignalBlocker(ComboSendProtocol),
        QSignalBlocker(EditSendTarget), QSignalBlocker(SpinSendUniverse)};
    CheckBoxE131->setChecked(m_settings.receiveE131);
    SpinE131Universe->setValue(m_settings.e131Universe);
    CheckBoxArtNet->setChecked(m_settings.receiveArtNet);
    SpinArtNetUniverse->setValue(m_settings.artNetPortAddress);
    CheckBoxDdp->setChecked(m_settings.receiveDdp);
    int chosen = ComboInterface->findData(m_settings.multicastInterface);
    if (chosen < 0) {
        // An interface that is not there today (a USB adapter) stays chosen for next time.
        ComboInterface->addItem(m_settings.multicastInterface, m_settings.multicastInterface);
        chosen = ComboInterface->count() - 1;
    }
    ComboInterface->setCurrentIndex(chosen);
    CheckBoxSend->setChecked(m_settings.send);
    ComboSendProtocol->setCurrentIndex(
        ComboSendProtocol->findData(static_cast<int>(m_settings.sendProtocol)));
    EditSendTarget->setText(m_settings.sendTarget);
    updateSendUniverseRange();
    SpinSendUniverse->setValue(m_settings.sendUniverse);
    showMap();
}

void TfrmNetwork::saveSettings()
{
    QSettings s = programSettings();
    m_settings.save(s);
}

void TfrmNetwork::setPorts(const NetworkPorts& ports)
{
    m_ports = ports;
    startReceiver(*m_e131, m_settings.receiveE131, m_ports.e131);
    startReceiver(*m_artNet, m_settings.receiveArtNet, m_ports.artNet);
    startReceiver(*m_ddp, m_settings.receiveDdp, m_ports.ddp);
    applySender();
    showStatus();
}

// Receiving

void TfrmNetwork::startReceiver(lightnet::LightReceiver& receiver, bool on, quint16 port)
{
    if (!on) {
        receiver.stop();
        return;
    }
    // A port another program holds is tried again until that program lets go, as long as
    // the box stays ticked.
    if (!receiver.start(port, m_ports.listenAddress) && !RetryTimer->isActive())
        RetryTimer->start();
}

void TfrmNetwork::RetryTimerTimer()
{
    bool waiting = false;
    auto retry = [&](lightnet::LightReceiver& receiver, bool on, quint16 port) {
        if (on && !receiver.isListening())
            waiting |= !receiver.start(port, m_ports.listenAddress);
    };
    retry(*m_e131, m_settings.receiveE131, m_ports.e131);
    retry(*m_artNet, m_settings.receiveArtNet, m_ports.artNet);
    retry(*m_ddp, m_settings.receiveDdp, m_ports.ddp);
    if (!waiting)
        RetryTimer->stop();
    showStatus();
}

void TfrmNetwork::applyMulticast()
{
    m_e131->setMulticast(true, QNetworkInterface::interfaceFromName(m_settings.multicastInterface));
}

void TfrmNetwork::CheckBoxE131Click()
{
    m_settings.receiveE131 = CheckBoxE131->isChecked();
    saveSettings();
    startReceiver(*m_e131, m_settings.receiveE131, m_ports.e131);
    showStatus();
}

void TfrmNetwork::SpinE131UniverseChange()
{
    m_settings.e131Universe = SpinE131Universe->value();
    saveSettings();
    m_e131->setUniverse(static_cast<std::uint16_t>(m_settings.e131Universe));
    showStatus();
}

void TfrmNetwork::CheckBoxArtNetClick()
{
    m_settings.receiveArtNet = CheckBoxArtNet->isChecked();
    saveSettings();
    startReceiver(*m_artNet, m_settings.receiveArtNet, m_ports.artNet);
    showStatus();
}

void TfrmNetwork::SpinArtNetUniverseChange()
{
    m_settings.artNetPortAddress = SpinArtNetUniverse->value();
    saveSettings();
    m_artNet->setPortAddress(static_cast<std::uint16_t>(m_settings.artNetPortAddress));
}

void TfrmNetwork::CheckBoxDdpClick()
{
    m_settings.receiveDdp = CheckBoxDdp->isChecked();
    saveSettings();
    startReceiver(*m_ddp, m_settings.receiveDdp, m_ports.ddp);
    showStatus();
}

void TfrmNetwork::ComboInterfaceChange()
{
    m_settings.multicastInterface = ComboInterface->currentData().toString();
    saveSettings();
    applyMulticast();
    showStatus();
}

void TfrmNetwork::frameArrived(const lightnet::LedFrame& leds)
{
    // The link waits for each frame's acknowledgement; frames that come faster replace the
    // waiting one, so the cube never runs behind the show.
    const bool applyQueued = m_mailbox.waiting();
    m_mailbox.put(leds);
    if (applyQueued)
        return;
    QMetaObject::invokeMethod(
        this, [this] { runGuarded([this] { applyNewestFrame(); }); }, Qt::QueuedConnection);
}

void TfrmNetwork::applyNewestFrame()
{
    const auto leds = m_mailbox.take();
    if (!leds)
        return;
    // As a loaded pattern: the editor's cube, the 3D view, and the repaint that sends it on
    // the link; not an edit, so nothing to undo.
    m_main.showPattern(*leds);
}

// Sending

void TfrmNetwork::updateSendUniverseRange()
{
    const Protocol p = m_settings.sendProtocol;
    const QSignalBlocker quiet(SpinSendUniverse);
    SpinSendUniverse->setRange(LowestUniverse(p), HighestUniverse(p));
    SpinSendUniverse->setEnabled(p != Protocol::Ddp);
}

void TfrmNetwork::configureSender()
{
    m_sender->setProtocol(m_settings.sendProtocol);
    m_sender->setUniverse(static_cast<std::uint16_t>(m_settings.sendUniverse));
    m_sender->setRate(m_settings.sendRate);
    // "multicast": E1.31's groups, each universe its own (the sender picks them from the
    // first universe's group).
    const bool multicast =
        m_settings.sendTarget.compare(QLatin1String("multicast"), Qt::CaseInsensitive) == 0 &&
        m_settings.sendProtocol == Protocol::E131;
    const auto group =
        lightnet::E131MulticastAddress(static_cast<std::uint16_t>(m_settings.sendUniverse));
    const QHostAddress target =
        multicast ? QHostAddress(quint32{group[0]} << 24 | quint32{group[1]} << 16 |
                                 quint32{group[2]} << 8 | group[3])
                  : QHostAddress(m_settings.sendTarget);
    m_sendError.clear();
    if (target.isNull())
        m_sendError =
            QStringLiteral("Send: \"%1\" is not an IP address.").arg(m_settings.sendTarget);
    else
        m_sender->setTarget(target, m_ports.send);
    // Cut off at the last universe, part of the cube would go out and the rest stay dark.
    if (m_sendError.isEmpty())
        m_sendError = lightnet::MapPastLastUniverse(m_settings.sendProtocol, m_settings.map,
                                                    m_settings.sendUniverse);
    const bool wasSending = m_sending;
    m_sending = m_settings.send && m_sendError.isEmpty();
    // The first frame goes out from the event loop, after whatever start-up shows first.
    if (m_sending && !wasSending)
        SendTimer->start(0);
    else if (!m_sending)
        SendTimer->stop();
}

void TfrmNetwork::applySender()
{
    configureSender();
    // A new target, protocol or universe gets the shown frame now, not at the next keep-alive.
    if (m_sending)
        SendTimerTimer();
}

void TfrmNetwork::holdSending(bool held)
{
    m_sendHeld = held;
    if (!held && m_sending)
        SendTimerTimer();
}

void TfrmNetwork::CheckBoxSendClick()
{
    m_settings.send = CheckBoxSend->isChecked();
    saveSettings();
    if (!m_settings.send && m_sendError.isEmpty())
        m_sender->endStream();
    applySender();
    showStatus();
}

void TfrmNetwork::ComboSendProtocolChange()
{
    if (m_settings.send && m_sendError.isEmpty())
        m_sender->endStream();
    m_settings.sendProtocol = static_cast<Protocol>(ComboSendProtocol->currentData().toInt());
    updateSendUniverseRange();
    m_settings.sendUniverse = SpinSendUniverse->value();
    saveSettings();
    applySender();
    showStatus();
}

void TfrmNetwork::EditSendTargetExit()
{
    const QString text = EditSendTarget->text().trimmed();
    if (text == m_settings.sendTarget)
        return;
    if (m_settings.send && m_sendError.isEmpty())
        m_sender->endStream();
    m_settings.sendTarget = text;
    saveSettings();
    applySender();
    showStatus();
}

void TfrmNetwork::SpinSendUniverseChange()
{
    if (m_settings.send && m_sendError.isEmpty())
        m_sender->endStream();
    m_settings.sendUniverse = SpinSendUniverse->value();
    saveSettings();
    applySender();
    showStatus();
}

// Runs when the shown pattern changes and when the keep-alive comes due.
void TfrmNetwork::SendTimerTimer()
{
    if (m_sendHeld || !m_sending)
        return;
    const lightnet::LedFrame leds = viewedFrame();
    const qint64 now = m_clock.elapsed();
    // A failed send is shown and tried again when the universe is due again, not at once.
    m_sender->offer(leds, now);
    SendTimer->start(
        static_cast<int>(m_sender->msUntilDue(now).value_or(lightnet::UniversePacer::KeepAliveMs)));
}

// Status

void TfrmNetwork::Timer1Timer()
{
    showStatus();
}

void TfrmNetwork::showStatus()
{
    const NetworkStatusLines lines = NetworkStatusOf({*m_e131, *m_artNet, *m_ddp, *m_sender},
                                                     m_settings, m_sendError, {m_identifyError});
    LabelE131Status->setText(lines.e131);
    LabelArtNetStatus->setText(lines.artNet);
    LabelDdpStatus->setText(lines.ddp);
    LabelSendStatus->setText(lines.send);
    if (LabelMessage->text() != lines.message)
        LabelMessage->setText(lines.message);
    LabelMessage->setVisible(!lines.message.isEmpty());
}

// The channel map

void TfrmNetwork::showMap()
{
    m_mapBox->showMap(m_settings.map);
}

void TfrmNetwork::applyMap()
{
    // Identify walks the old map's order; what it shows would now mislead.
    stopIdentify();
    saveSettings();
    for (lightnet::LightReceiver* r : {static_cast<lightnet::LightReceiver*>(m_e131),
                                       static_cast<lightnet::LightReceiver*>(m_artNet),
                                       static_cast<lightnet::LightReceiver*>(m_ddp)})
        r->setMap(m_settings.map);
    // Universes the frame no longer takes are let go at once, not after the receivers' timeout.
    const auto universes = [](const ChannelMap::Map& m) { return (m.lastChannel() + 511) / 512; };
    if (m_settings.send && m_sendError.isEmpty() &&
        universes(m_sender->map()) != universes(m_settings.map))
        m_sender->endStream();
    m_sender->setMap(m_settings.map);
    showMap();
    applySender();
    showStatus();
}

void TfrmNetwork::ComboMapPresetChange()
{
    const auto m = m_mapBox->withChosenPreset(m_settings.map);
    if (!m) {
        // "Own order" picks nothing; the combo keeps showing the order there is.
        showMap();
        return;
    }
    m_settings.map = *m;
    applyMap();
}

void TfrmNetwork::MapControlChange()
{
    const ChannelMap::Map m = m_mapBox->mapOfControls(m_settings.map);
    if (!m.valid() || m == m_settings.map) {
        showMap();
        return;
    }
    m_settings.map = m;
    applyMap();
}

void TfrmNetwork::closeEvent(QCloseEvent* event)
{
    runGuarded([this] { stopIdentify(); });
    QWidget::closeEvent(event);
}

void TfrmNetwork::showEvent(QShowEvent* event)
{
    runGuarded([this] {
        showStatus();
        Timer1->start();
    });
    QWidget::showEvent(event);
}

void TfrmNetwork::hideEvent(QHideEvent* event)
{
    Timer1->stop();
    QWidget::hideEvent(event);
}
