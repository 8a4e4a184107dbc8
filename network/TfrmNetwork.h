#pragma once

#include "FrameMailbox.h"
#include "LightReceiver.h"
#include "LightSender.h"
#include "NetworkSettings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QWidget>

#include <optional>

class ChannelMapBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TfrmLEDProject;

// Where the endpoints listen and send. The protocols' own ports on every address in use;
// tests take free ports on loopback.
struct NetworkPorts
{
    QHostAddress listenAddress{QHostAddress::AnyIPv4};
    quint16 e131 = lightnet::E131Port;
    quint16 artNet = lightnet::ArtNetPort;
    quint16 ddp = lightnet::DdpPort;
    quint16 send = 0; // 0: the send protocol's own port
};

// The network window: the bridge between the lighting network and the cube. Frames received
// over E1.31, Art-Net or DDP go into the editor as a loaded pattern does, and what the 3D
// view shows goes out to one address, both through the channel map (which LED sits on which
// channels, over as many universes as it takes). Non-modal; closing it only hides it, the
// bridge runs on.
class TfrmNetwork : public QWidget
{
    Q_OBJECT
public:
    TfrmNetwork(TfrmLEDProject& mainWindow, const NetworkPorts& ports = {},
                QWidget* parent = nullptr);
    ~TfrmNetwork() override;

    // Restarts whatever is switched on with the new ports.
    void setPorts(const NetworkPorts& ports);
    const NetworkPorts& ports() const { return m_ports; }
    // While held nothing is sent. The program's start holds the bridge out until the pattern
    // it opens with is shown, so a cube on the network does not show the empty cube before it.
    // Letting go sends the shown frame at once when Send is on.
    void holdSending(bool held);

    // Components.
    QGroupBox* ReceiveGroup = nullptr;
    QCheckBox* CheckBoxE131 = nullptr;
    QSpinBox* SpinE131Universe = nullptr;
    QLabel* LabelE131Status = nullptr;
    QCheckBox* CheckBoxArtNet = nullptr;
    QSpinBox* SpinArtNetUniverse = nullptr;
    QLabel* LabelArtNetStatus = nullptr;
    QCheckBox* CheckBoxDdp = nullptr;
    QLabel* LabelDdpStatus = nullptr;
    QComboBox* ComboInterface = nullptr;
    QGroupBox* SendGroup = nullptr;
    QCheckBox* CheckBoxSend = nullptr;
    QComboBox* ComboSendProtocol = nullptr;
    QLineEdit* EditSendTarget = nullptr;
    QSpinBox* SpinSendUniverse = nullptr;
    QLabel* LabelSendStatus = nullptr;
    QGroupBox* MapGroup = nullptr;
    QComboBox* ComboMapPreset = nullptr;
    QSpinBox* SpinStartChannel = nullptr;
    QComboBox* ComboChannelsPerLed = nullptr;
    QComboBox* ComboCorner = nullptr;
    QComboBox* ComboOrder = nullptr;
    QComboBox* ComboZigZag = nullptr;
    QSpinBox* SpinRed = nullptr;
    QSpinBox* SpinGreen = nullptr;
    QSpinBox* SpinBlue = nullptr;
    QLabel* LabelMapWords = nullptr;
    QPushButton* ButtonIdentify = nullptr; // checked while it runs
    QLabel* LabelMessage = nullptr;
    QTimer* Timer1 = nullptr;        // status lines, while the window is shown
    QTimer* SendTimer = nullptr;     // the keep-alive while sending; changes go out at once
    QTimer* RetryTimer = nullptr;    // takes a ticked receiver's port once another program let go
    QTimer* IdentifyTimer = nullptr; // the next LED of Identify

    // Handlers.
    void CheckBoxE131Click();
    void SpinE131UniverseChange();
    void CheckBoxArtNetClick();
    void SpinArtNetUniverseChange();
    void CheckBoxDdpClick();
    void ComboInterfaceChange();
    void CheckBoxSendClick();
    void ComboSendProtocolChange();
    void EditSendTargetExit();
    void SpinSendUniverseChange();
    void Timer1Timer();
    void SendTimerTimer();
    void RetryTimerTimer();
    void ComboMapPresetChange();
    void MapControlChange();
    void ButtonIdentifyToggle();
    void IdentifyTimerTimer();

    lightnet::E131Receiver& e131Receiver() { return *m_e131; }
    lightnet::ArtNetReceiver& artNetReceiver() { return *m_artNet; }
    lightnet::DdpReceiver& ddpReceiver() { return *m_ddp; }
    lightnet::LightSender& sender() { return *m_sender; }
    const NetworkSettings& settings() const { return m_settings; }
    // Frames replaced in the mailbox before the editor took them.
    std::uint64_t framesSkipped() const { return m_mailbox.replaced(); }
    // The position along the data line Identify shows now; nothing while it does not run.
    std::optional<int> identifyPosition() const;
    // Identify shows one LED after the other at this pace.
    static constexpr int IdentifyStepMs = 250;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The status lines are only refreshed while someone can see them.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildComponents();
    void wireHandlers();
    void showSettings();
    void saveSettings();
    void frameArrived(const lightnet::LedFrame& leds);
    void applyNewestFrame();
    void startReceiver(lightnet::LightReceiver& receiver, bool on, quint16 port);
    void applyMulticast();
    void configureSender();
    void applySender();
    void updateSendUniverseRange();
    void showStatus();
    void showMap();
    void applyMap();
    void showIdentifyStep();
    void stopIdentify();
    void mainPreviewEnded();

    TfrmLEDProject& m_main;
    ChannelMapBox* m_mapBox = nullptr;
    NetworkPorts m_ports;
    NetworkSettings m_settings;
    lightnet::E131Receiver* m_e131;
    lightnet::ArtNetReceiver* m_artNet;
    lightnet::DdpReceiver* m_ddp;
    lightnet::LightSender* m_sender;
    lightnet::FrameMailbox m_mailbox;
    bool m_sending = false;
    QElapsedTimer m_clock;
    QString m_sendError;
    bool m_sendHeld = false;
    bool m_identifying = false;
    bool m_endingIdentify = false; // the preview's end is ours, not an edit
    int m_identifyPosition = 0;
    QString m_identifyError;
};
