#include "TfrmNetwork.h"

#include "CubeModel.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "NetworkStatus.h"
#include "PaintBox.h"
#include "TfrmLEDProject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using form::named;
using lightnet::Protocol;

namespace {

constexpr int StatusIntervalMs = 250;
// As often as the 3D view draws, so every change it shows goes out.
constexpr int SendWatchIntervalMs = 30;
// Another program that held a port may let go at any time; a few seconds between tries keeps
// the cost of a port that stays taken unnoticeable.
constexpr int BindRetryIntervalMs = 2500;

QSettings programSettings()
{
    return QSettings(QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication));
}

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
                                       static_cast<lightnet::LightReceiver*>(m_ddp)})
        connect(r, &lightnet::LightReceiver::frameReceived, this, &TfrmNetwork::frameArrived);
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
    SendTimer->setInterval(SendWatchIntervalMs);
    RetryTimer = named(new QTimer(this), "RetryTimer");
    RetryTimer->setInterval(BindRetryIntervalMs);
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
    connectHandler(RetryTimer, &QTimer::timeout, this, &T::RetryTimerTimer);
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
    const QHostAddress target(m_settings.sendTarget);
    m_targetError.clear();
    if (target.isNull())
        m_targetError =
            QStringLiteral("Send: \"%1\" is not an IP address.").arg(m_settings.sendTarget);
    else
        m_sender->setTarget(target, m_ports.send);
    m_pacer.reset();
    const bool sending = m_settings.send && m_targetError.isEmpty();
    if (sending && !SendTimer->isActive())
        SendTimer->start();
    else if (!sending)
        SendTimer->stop();
}

void TfrmNetwork::applySender()
{
    configureSender();
    // A new target, protocol or universe gets the shown frame now, not at the next keep-alive.
    if (SendTimer->isActive())
        SendTimerTimer();
}

void TfrmNetwork::holdSending(bool held)
{
    m_sendHeld = held;
    if (!held && SendTimer->isActive())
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

void TfrmNetwork::SendTimerTimer()
{
    if (m_sendHeld)
        return;
    const lightnet::LedFrame leds = viewedFrame();
    const qint64 now = m_clock.elapsed();
    if (!m_pacer.due(leds, now))
        return;
    m_sender->send(leds);
    // A failed send is shown and tried again at the keep-alive, not on every tick.
    m_pacer.sent(leds, now);
}

// Status

void TfrmNetwork::Timer1Timer()
{
    showStatus();
}

void TfrmNetwork::showStatus()
{
    auto figures = [](const lightnet::LightReceiver& r) {
        return ReceiveFigures{r.isListening(), r.packetsPerSecond(), r.lastSender(),
                              r.ignoredCount()};
    };
    std::optional<SourceInControl> control;
    if (const auto c = m_e131->sourceInControl())
        control = SourceInControl{c->name, c->address, c->priority};
    LabelE131Status->setText(ReceiveStatusText(figures(*m_e131), control));
    LabelArtNetStatus->setText(ReceiveStatusText(figures(*m_artNet)));
    LabelDdpStatus->setText(ReceiveStatusText(figures(*m_ddp)));
    const QString target = QStringLiteral("%1:%2")
                               .arg(m_sender->targetAddress().toString())
                               .arg(m_sender->targetPort());
    LabelSendStatus->setText(
        SendStatusText({m_settings.send, target, m_sender->sentCount(),
                        m_targetError.isEmpty() ? m_sender->errorText() : m_targetError}));

    QStringList problems;
    if (m_settings.receiveE131)
        problems << m_e131->errorText();
    if (m_settings.receiveArtNet)
        problems << m_artNet->errorText();
    if (m_settings.receiveDdp)
        problems << m_ddp->errorText();
    if (m_settings.send)
        problems << m_targetError;
    problems.removeAll(QString());
    const QString message = problems.join(QLatin1Char('\n'));
    if (LabelMessage->text() != message)
        LabelMessage->setText(message);
    LabelMessage->setVisible(!message.isEmpty());
}
