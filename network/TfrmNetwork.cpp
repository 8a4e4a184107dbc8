#include "TfrmNetwork.h"

#include "CubeModel.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "NetworkStatus.h"
#include "PaintBox.h"
#include "ProgramSettings.h"
#include "ShownPattern.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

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

using ChannelMap::Axis;

// The six orders of the axes, fastest first.
constexpr std::array<std::array<Axis, 3>, 6> AxisOrders{{{Axis::X, Axis::Y, Axis::Z},
                                                         {Axis::X, Axis::Z, Axis::Y},
                                                         {Axis::Y, Axis::X, Axis::Z},
                                                         {Axis::Y, Axis::Z, Axis::X},
                                                         {Axis::Z, Axis::X, Axis::Y},
                                                         {Axis::Z, Axis::Y, Axis::X}}};

QString axisName(Axis a)
{
    switch (a) {
    case Axis::X:
        return QStringLiteral("x");
    case Axis::Y:
        return QStringLiteral("y");
    case Axis::Z:
        return QStringLiteral("z");
    }
    return {};
}

bool sameOrder(const ChannelMap::Map& a, const ChannelMap::Map& b)
{
    return a.corner == b.corner && a.order == b.order && a.zigZag == b.zigZag;
}

QString universesText(Protocol protocol, int first, std::size_t count)
{
    if (count < 2 || protocol == Protocol::Ddp)
        return {};
    return QStringLiteral("%1 %2-%3")
        .arg(protocol == Protocol::ArtNet ? QStringLiteral("port-addresses")
                                          : QStringLiteral("universes"))
        .arg(first)
        .arg(first + static_cast<int>(count) - 1);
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
    Timer1->start();
    showStatus();
}

TfrmNetwork::~TfrmNetwork()
{
    // E1.31 receivers drop us at once instead of holding the last frame for their timeout.
    if (m_settings.send && m_targetError.isEmpty())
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

    MapGroup = named(new QGroupBox(QStringLiteral("Channel map")), "MapGroup");
    auto* map = new QFormLayout(MapGroup);
    ComboMapPreset = named(new QComboBox, "ComboMapPreset");
    for (const ChannelMap::Preset& p : ChannelMap::presets())
        ComboMapPreset->addItem(QString::fromStdString(p.name));
    // Shown while the order is none of the presets.
    ComboMapPreset->addItem(QStringLiteral("Own order"));
    SpinStartChannel = spin("SpinStartChannel", 1, ChannelMap::MaxStartChannel);
    ComboChannelsPerLed = named(new QComboBox, "ComboChannelsPerLed");
    ComboChannelsPerLed->addItem(QStringLiteral("1 (one channel per LED)"), 1);
    ComboChannelsPerLed->addItem(QStringLiteral("3 (RGB)"), 3);
    ComboCorner = named(new QComboBox, "ComboCorner");
    for (int corner = 0; corner < 8; ++corner)
        ComboCorner->addItem(
            QString::fromStdString(ChannelMap::cornerText(static_cast<std::uint8_t>(corner))),
            corner);
    ComboOrder = named(new QComboBox, "ComboOrder");
    for (const auto& order : AxisOrders)
        ComboOrder->addItem(QStringLiteral("%1 fastest, then %2, then %3")
                                .arg(axisName(order[0]), axisName(order[1]), axisName(order[2])));
    ComboZigZag = named(new QComboBox, "ComboZigZag");
    ComboZigZag->addItem(QStringLiteral("none"), static_cast<int>(ChannelMap::ZigZag::None));
    ComboZigZag->addItem(QStringLiteral("on the fastest axis"),
                         static_cast<int>(ChannelMap::ZigZag::Fastest));
    ComboZigZag->addItem(QStringLiteral("on the middle axis"),
                         static_cast<int>(ChannelMap::ZigZag::Middle));
    ComboZigZag->addItem(QStringLiteral("on both"), static_cast<int>(ChannelMap::ZigZag::Both));
    SpinRed = spin("SpinRed", 0, 255);
    SpinGreen = spin("SpinGreen", 0, 255);
    SpinBlue = spin("SpinBlue", 0, 255);
    SpinRed->setPrefix(QStringLiteral("R "));
    SpinGreen->setPrefix(QStringLiteral("G "));
    SpinBlue->setPrefix(QStringLiteral("B "));
    auto* colour = new QHBoxLayout;
    for (QSpinBox* box : {SpinRed, SpinGreen, SpinBlue})
        colour->addWidget(box);
    LabelMapWords = named(new QLabel, "LabelMapWords");
    LabelMapWords->setTextFormat(Qt::PlainText);
    LabelMapWords->setWordWrap(true);
    ButtonIdentify = named(new QPushButton(QStringLiteral("Identify")), "ButtonIdentify");
    ButtonIdentify->setCheckable(true);
    ButtonIdentify->setToolTip(
        QStringLiteral("Lights one LED after the other in channel order, so you see at once "
                       "whether the map fits the cube"));
    map->addRow(QStringLiteral("Preset"), ComboMapPreset);
    map->addRow(QStringLiteral("Start channel"), SpinStartChannel);
    map->addRow(QStringLiteral("Channels per LED"), ComboChannelsPerLed);
    map->addRow(QStringLiteral("First LED"), ComboCorner);
    map->addRow(QStringLiteral("Order"), ComboOrder);
    map->addRow(QStringLiteral("Zig-zag"), ComboZigZag);
    map->addRow(QStringLiteral("Colour sent for lit"), colour);
    map->addRow(LabelMapWords);
    map->addRow(ButtonIdentify);
    layout->addWidget(MapGroup);

    LabelMessage = named(new QLabel, "LabelMessage");
    LabelMessage->setWordWrap(true);
    LabelMessage->setTextFormat(Qt::PlainText);
    LabelMessage->setStyleSheet(QStringLiteral("color: #b00000"));
    LabelMessage->hide();
    layout->addWidget(LabelMessage);
    layout->addStretch();
    for (QLabel* label : {LabelE131Status, LabelArtNetStatus, LabelDdpStatus, LabelSendStatus})
        label->setTextFormat(Qt::PlainText);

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
    m_targetError.clear();
    if (target.isNull())
        m_targetError =
            QStringLiteral("Send: \"%1\" is not an IP address.").arg(m_settings.sendTarget);
    else
        m_sender->setTarget(target, m_ports.send);
    const bool wasSending = m_sending;
    m_sending = m_settings.send && m_targetError.isEmpty();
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
    if (!m_settings.send && m_targetError.isEmpty())
        m_sender->endStream();
    applySender();
    showStatus();
}

void TfrmNetwork::ComboSendProtocolChange()
{
    if (m_settings.send && m_targetError.isEmpty())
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
    if (m_settings.send && m_targetError.isEmpty())
        m_sender->endStream();
    m_settings.sendTarget = text;
    saveSettings();
    applySender();
    showStatus();
}

void TfrmNetwork::SpinSendUniverseChange()
{
    if (m_settings.send && m_targetError.isEmpty())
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
    auto figures = [](const lightnet::LightReceiver& r, const QString& unit = {}, int first = 0) {
        return ReceiveFigures{r.isListening(),
                              r.packetsPerSecond(),
                              r.lastSender(),
                              r.ignoredCount(),
                              {unit, first, r.universeArrivals()}};
    };
    std::optional<SourceInControl> control;
    if (const auto c = m_e131->sourceInControl())
        control = SourceInControl{c->name, c->address, c->priority};
    LabelE131Status->setText(ReceiveStatusText(
        figures(*m_e131, QStringLiteral("universes"), m_e131->universe()), control));
    LabelArtNetStatus->setText(ReceiveStatusText(
        figures(*m_artNet, QStringLiteral("port-addresses"), m_artNet->portAddress())));
    LabelDdpStatus->setText(ReceiveStatusText(figures(*m_ddp)));
    const QString target = QStringLiteral("%1:%2")
                               .arg(m_sender->targetAddress().toString())
                               .arg(m_sender->targetPort());
    LabelSendStatus->setText(
        SendStatusText({m_settings.send, target, m_sender->sentCount(),
                        m_targetError.isEmpty() ? m_sender->errorText() : m_targetError,
                        universesText(m_settings.sendProtocol, m_settings.sendUniverse,
                                      m_sender->universeCount())}));

    QStringList problems;
    if (m_settings.receiveE131)
        problems << m_e131->errorText();
    if (m_settings.receiveArtNet)
        problems << m_artNet->errorText();
    if (m_settings.receiveDdp)
        problems << m_ddp->errorText();
    if (m_settings.send)
        problems << m_targetError;
    problems << m_identifyError;
    problems.removeAll(QString());
    const QString message = problems.join(QLatin1Char('\n'));
    if (LabelMessage->text() != message)
        LabelMessage->setText(message);
    LabelMessage->setVisible(!message.isEmpty());
}

// The channel map

void TfrmNetwork::showMap()
{
    // The program puts the stored map into the controls; that is no change of the map.
    const QSignalBlocker quiet[] = {QSignalBlocker(ComboMapPreset),
                                    QSignalBlocker(SpinStartChannel),
                                    QSignalBlocker(ComboChannelsPerLed),
                                    QSignalBlocker(ComboCorner),
                                    QSignalBlocker(ComboOrder),
                                    QSignalBlocker(ComboZigZag),
                                    QSignalBlocker(SpinRed),
                                    QSignalBlocker(SpinGreen),
                                    QSignalBlocker(SpinBlue)};
    const ChannelMap::Map& m = m_settings.map;
    const auto& presets = ChannelMap::presets();
    const auto preset =
        std::find_if(presets.begin(), presets.end(),
                     [&](const ChannelMap::Preset& p) { return sameOrder(p.map, m); });
    ComboMapPreset->setCurrentIndex(static_cast<int>(preset - presets.begin()));
    SpinStartChannel->setValue(m.startChannel);
    ComboChannelsPerLed->setCurrentIndex(ComboChannelsPerLed->findData(m.channelsPerLed));
    ComboCorner->setCurrentIndex(ComboCorner->findData(int{m.corner}));
    const auto order = std::find(AxisOrders.begin(), AxisOrders.end(), m.order);
    ComboOrder->setCurrentIndex(static_cast<int>(order - AxisOrders.begin()));
    ComboZigZag->setCurrentIndex(ComboZigZag->findData(static_cast<int>(m.zigZag)));
    SpinRed->setValue(m.colour.r);
    SpinGreen->setValue(m.colour.g);
    SpinBlue->setValue(m.colour.b);
    for (QSpinBox* box : {SpinRed, SpinGreen, SpinBlue})
        box->setEnabled(m.channelsPerLed == 3);
    LabelMapWords->setText(QString::fromStdString(m.words()));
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
    if (m_settings.send && m_targetError.isEmpty() &&
        universes(m_sender->map()) != universes(m_settings.map))
        m_sender->endStream();
    m_sender->setMap(m_settings.map);
    showMap();
    applySender();
    showStatus();
}

void TfrmNetwork::ComboMapPresetChange()
{
    const auto& presets = ChannelMap::presets();
    const auto index = static_cast<std::size_t>(ComboMapPreset->currentIndex());
    if (index >= presets.size()) {
        // "Own order" picks nothing; the combo keeps showing the order there is.
        showMap();
        return;
    }
    // A preset is an order of the LEDs: the start channel, RGB and the colour stay as set.
    const ChannelMap::Map& p = presets[index].map;
    m_settings.map.corner = p.corner;
    m_settings.map.order = p.order;
    m_settings.map.zigZag = p.zigZag;
    applyMap();
}

void TfrmNetwork::MapControlChange()
{
    ChannelMap::Map m = m_settings.map;
    m.startChannel = SpinStartChannel->value();
    m.channelsPerLed = ComboChannelsPerLed->currentData().toInt();
    m.corner = static_cast<std::uint8_t>(ComboCorner->currentData().toInt());
    const int order = ComboOrder->currentIndex();
    if (order >= 0 && order < static_cast<int>(AxisOrders.size()))
        m.order = AxisOrders[static_cast<std::size_t>(order)];
    m.zigZag = static_cast<ChannelMap::ZigZag>(ComboZigZag->currentData().toInt());
    m.colour = {static_cast<std::uint8_t>(SpinRed->value()),
                static_cast<std::uint8_t>(SpinGreen->value()),
                static_cast<std::uint8_t>(SpinBlue->value())};
    if (!m.valid() || m == m_settings.map) {
        showMap();
        return;
    }
    m_settings.map = m;
    applyMap();
}

// Identify

std::optional<int> TfrmNetwork::identifyPosition() const
{
    return m_identifying ? std::optional<int>(m_identifyPosition) : std::nullopt;
}

void TfrmNetwork::ButtonIdentifyToggle()
{
    if (!ButtonIdentify->isChecked()) {
        stopIdentify();
        return;
    }
    m_identifyError.clear();
    if (m_main.previewing()) {
        // The effects' preview owns the passing show; taking turns with it would show neither.
        m_identifyError = QStringLiteral("Identify: a preview is showing on the cube just now.");
        const QSignalBlocker quiet(ButtonIdentify);
        ButtonIdentify->setChecked(false);
        showStatus();
        return;
    }
    m_identifyPosition = 0;
    m_identifying = true;
    showIdentifyStep();
    if (m_identifying)
        IdentifyTimer->start();
    showStatus();
}

void TfrmNetwork::IdentifyTimerTimer()
{
    if (!m_identifying)
        return;
    m_identifyPosition = (m_identifyPosition + 1) % ChannelMap::Leds;
    showIdentifyStep();
}

void TfrmNetwork::showIdentifyStep()
{
    // A passing show, as the effects' preview: the editor's pattern stays underneath, the
    // send follows the shown pattern, and the first edit ends it.
    CubeBuffer cube{};
    cube[static_cast<std::size_t>(m_settings.map.ledAt(m_identifyPosition))] = 1;
    if (m_main.showPreviewFrame(cube))
        return;
    m_identifying = false;
    IdentifyTimer->stop();
    m_identifyError =
        QStringLiteral("Identify: the cube is held by playback or sound mode just now.");
    const QSignalBlocker quiet(ButtonIdentify);
    ButtonIdentify->setChecked(false);
    showStatus();
}

void TfrmNetwork::stopIdentify()
{
    if (m_identifying) {
        m_identifying = false;
        IdentifyTimer->stop();
        m_endingIdentify = true;
        m_main.endPreview();
        m_endingIdentify = false;
    }
    const QSignalBlocker quiet(ButtonIdentify);
    ButtonIdentify->setChecked(false);
}

void TfrmNetwork::mainPreviewEnded()
{
    // An edit, playback or sound mode ended the show; the editor already shows its pattern.
    if (m_endingIdentify || !m_identifying)
        return;
    m_identifying = false;
    IdentifyTimer->stop();
    const QSignalBlocker quiet(ButtonIdentify);
    ButtonIdentify->setChecked(false);
}

void TfrmNetwork::closeEvent(QCloseEvent* event)
{
    runGuarded([this] { stopIdentify(); });
    QWidget::closeEvent(event);
}
