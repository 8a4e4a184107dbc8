#include "TTalvoCubeConfWindow.h"

#include "CubeLink.h"
#include "FormBuilder.h"
#include "HandlerGuard.h"
#include "TTalvoCubeAboutWindow.h"
#include "UserDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using form::button;
using form::placed;

namespace {

QFont tahoma(int points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(points);
    return font;
}

// Labels that show what the peer sent must never interpret it as markup.
QLabel* plainLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = placed(new QLabel(text, parent), name, geometry);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TTalvoCubeConfWindow::TTalvoCubeConfWindow(TTalvoCubeAboutWindow& about, UserDialogs& dialogs,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_about(about), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TalvoCubeConfWindow"));
    setWindowTitle(QStringLiteral("TalvoCubeConfWindow"));
    setFont(tahoma(8));
    setFixedSize(425, 257);
    move(0, 0);
    buildConnectionGroup();
    buildConfigGroup();
    buildInfoGroup();
    buildTestGroup();
    // Every strip between the group boxes is too narrow for a button; the empty bottom-right
    // corner inside "Test" covers no frame, caption or control.
    HelpBtn = placed(new QToolButton(this), "HelpBtn", {391, 225, 20, 18});
    HelpBtn->setText(QStringLiteral("?"));
    HelpBtn->setToolTip(QStringLiteral("About"));
    HelpBtn->setFocusPolicy(Qt::NoFocus);
    HelpBtn->raise();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    wireHandlers();
    runGuarded([this] { TalvoCubeConfWindowOnCreate(); });
    Timer1->start();
}

void TTalvoCubeConfWindow::buildConnectionGroup()
{
    ConnectionGrp = placed(new QGroupBox(QStringLiteral("Connection"), this), "ConnectionGrp",
                           {8, 8, 201, 129});
    ForceBox = placed(new QCheckBox(QStringLiteral("Aktion erzwingen"), ConnectionGrp), "ForceBox",
                      {16, 19, 168, 17});
    InitBtn = button(ConnectionGrp, "InitBtn", QStringLiteral("Init"), {16, 43, 75, 25});
    CloseBtn = button(ConnectionGrp, "CloseBtn", QStringLiteral("Close"), {109, 43, 75, 25});
    ConnectBtn = button(ConnectionGrp, "ConnectBtn", QStringLiteral("Connect"), {16, 74, 75, 25});
    DisconnectBtn =
        button(ConnectionGrp, "DisconnectBtn", QStringLiteral("Disconnect"), {109, 74, 75, 25});
    ConnectionStatusLab = plainLabel(ConnectionGrp, "ConnectionStatusLab",
                                     QStringLiteral("Waiting..."), {16, 105, 168, 16});
    ConnectionStatusLab->setAlignment(Qt::AlignCenter);
    ConnectionStatusLab->setFont(tahoma(10));
    setTabOrder(ConnectBtn, DisconnectBtn);
    setTabOrder(DisconnectBtn, ForceBox);
    setTabOrder(ForceBox, InitBtn);
    setTabOrder(InitBtn, CloseBtn);
}

void TTalvoCubeConfWindow::buildConfigGroup()
{
    ConfigGrp =
        placed(new QGroupBox(QStringLiteral("Config"), this), "ConfigGrp", {215, 8, 202, 129});
    IPEdit =
        placed(new QLineEdit(QStringLiteral("127.0.0.1"), ConfigGrp), "IPEdit", {16, 26, 95, 21});
    PortEdit =
        placed(new QLineEdit(QStringLiteral("12345"), ConfigGrp), "PortEdit", {117, 26, 65, 21});
    ConnectedToLab =
        plainLabel(ConfigGrp, "ConnectedToLab", QStringLiteral("Connected to:"), {16, 55, 161, 13});
    ConnectedToContentLab =
        plainLabel(ConfigGrp, "ConnectedToContentLab", QString(), {32, 74, 145, 13});
    ConnectedToLab->hide();
    ConnectedToContentLab->hide();
    setTabOrder(CloseBtn, IPEdit);
    setTabOrder(IPEdit, PortEdit);
}

void TTalvoCubeConfWindow::buildInfoGroup()
{
    InfoGrp = placed(new QGroupBox(QStringLiteral("Info"), this), "InfoGrp", {7, 143, 242, 106});
    CubeSizeBtn = button(InfoGrp, "CubeSizeBtn", QStringLiteral("get_xyz"), {17, 24, 75, 25});
    CubeSizeLab = plainLabel(InfoGrp, "CubeSizeLab", QString(), {110, 30, 115, 13});
    CubeSizeLab->setAutoFillBackground(true);
    VersionBtn = button(InfoGrp, "VersionBtn", QStringLiteral("version"), {17, 55, 75, 25});
    VersionLab = plainLabel(InfoGrp, "VersionLab", QString(), {110, 55, 115, 41});
    VersionLab->setWordWrap(true);
    VersionLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTabOrder(PortEdit, CubeSizeBtn);
    setTabOrder(CubeSizeBtn, VersionBtn);
}

void TTalvoCubeConfWindow::buildTestGroup()
{
    TestGrp = placed(new QGroupBox(QStringLiteral("Test"), this), "TestGrp", {255, 143, 162, 106});
    Test1Btn = button(TestGrp, "Test1Btn", QStringLiteral("Alle an"), {12, 24, 65, 25});
    Test2Btn = button(TestGrp, "Test2Btn", QStringLiteral("Alle aus"), {83, 24, 65, 25});
    Test3Btn = button(TestGrp, "Test3Btn", QStringLiteral("Muster 1"), {12, 63, 65, 25});
    setTabOrder(VersionBtn, Test3Btn);
    setTabOrder(Test3Btn, Test1Btn);
    setTabOrder(Test1Btn, Test2Btn);
}

void TTalvoCubeConfWindow::wireHandlers()
{
    using T = TTalvoCubeConfWindow;
    // Leaving an edit is a focus change, whether or not the text changed.
    IPEdit->installEventFilter(this);
    PortEdit->installEventFilter(this);
    connectHandler(Timer1, &QTimer::timeout, this, &T::Timer1OnTick);
    connectHandler(ForceBox, &QCheckBox::clicked, this, &T::ForceBoxOnClick);
    connectHandler(InitBtn, &QPushButton::clicked, this, &T::InitBtnClick);
    connectHandler(CloseBtn, &QPushButton::clicked, this, &T::CloseBtnClick);
    connectHandler(ConnectBtn, &QPushButton::clicked, this, &T::ConnectBtnClick);
    connectHandler(DisconnectBtn, &QPushButton::clicked, this, &T::DisconnectBtnClick);
    connectHandler(CubeSizeBtn, &QPushButton::clicked, this, &T::CubeSizeBtnClick);
    connectHandler(VersionBtn, &QPushButton::clicked, this, &T::VersionBtnClick);
    connectHandler(Test1Btn, &QPushButton::clicked, this, &T::Test1BtnClick);
    connectHandler(Test2Btn, &QPushButton::clicked, this, &T::Test2BtnClick);
    connectHandler(Test3Btn, &QPushButton::clicked, this, &T::Test3BtnClick);
    connectHandler(HelpBtn, &QToolButton::clicked, this, &T::HelpBtnClick);
}

bool TTalvoCubeConfWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == IPEdit || watched == PortEdit) &&
        focusMovesWithinWindow(static_cast<QFocusEvent*>(event)->reason(), watched))
        runGuarded([this] { NetworkEditOnExit(); });
    return QWidget::eventFilter(watched, event);
}

bool TTalvoCubeConfWindow::focusMovesWithinWindow(Qt::FocusReason reason,
                                                  const QObject* leaving) const
{
    // Switching to another window or opening a popup (the edit's own context menu
    // included) does not leave the edit; its text is taken when the user moves on here.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    // Qt has already handed the focus on when the edit hears that it lost it.
    const QWidget* next = QApplication::focusWidget();
    return next && next != leaving && isAncestorOf(next);
}

void TTalvoCubeConfWindow::TalvoCubeConfWindowOnCreate()
{
    IPEdit->setText(LinkHost);
    PortEdit->setText(LinkPort);
    setWindowTitle(QStringLiteral("TalvoCube ") + LinkVersion + QStringLiteral(" - Config"));
}

void TTalvoCubeConfWindow::NetworkEditOnExit()
{
    LinkHost = IPEdit->text();
    LinkPort = PortEdit->text();
}

void TTalvoCubeConfWindow::Timer1OnTick()
{
    ConnectionStatusLab->setText(LinkConnected ? QStringLiteral("Connected")
                                               : QStringLiteral("Disconnected"));
    ConnectedToLab->setVisible(LinkConnected);
    ConnectedToContentLab->setVisible(LinkConnected);
    if (LinkConnected)
        ConnectedToContentLab->setText(ConnectedHost + u':' + ConnectedPort);
    UpdateButtons();
}

void TTalvoCubeConfWindow::UpdateButtons()
{
    const bool force = ForceBox->isChecked();
    InitBtn->setEnabled(force || !LinkActive);
    CloseBtn->setEnabled(force || LinkActive);
    ConnectBtn->setEnabled(force || (LinkActive && !LinkConnected));
    DisconnectBtn->setEnabled(force || (LinkActive && LinkConnected));
}

void TTalvoCubeConfWindow::ForceBoxOnClick()
{
    UpdateButtons();
}

void TTalvoCubeConfWindow::InitBtnClick()
{
    InitLink(ForceBox->isChecked());
}

void TTalvoCubeConfWindow::CloseBtnClick()
{
    CloseLink(ForceBox->isChecked());
}

void TTalvoCubeConfWindow::ConnectBtnClick()
{
    SetLinkAddress(LinkHost, LinkPort);
    OpenLink();
}

void TTalvoCubeConfWindow::DisconnectBtnClick()
{
    DisconnectLink(ForceBox->isChecked());
}

void TTalvoCubeConfWindow::CubeSizeBtnClick()
{
    CubeSizeLab->setText(QueryCubeSize());
}

void TTalvoCubeConfWindow::VersionBtnClick()
{
    VersionLab->setText(QueryVersion());
}

WireFrame TTalvoCubeConfWindow::AllOnFrame()
{
    WireFrame frame;
    frame.fill(1);
    return frame;
}

WireFrame TTalvoCubeConfWindow::AllOffFrame()
{
    return WireFrame{};
}

WireFrame TTalvoCubeConfWindow::CheckerFrame()
{
    WireFrame frame{};
    for (int i = 0; i < CubeEdge; ++i)
        for (int j = 0; j < CubeEdge; ++j)
            for (int k = 0; k < CubeEdge; ++k)
                frame.at(i * LayerBytes + j * CubeEdge + k) = (i + j + k) % 2 == 0 ? 1 : 0;
    return frame;
}

void TTalvoCubeConfWindow::sendTestFrame(const WireFrame& frame)
{
    const bool acknowledged = SendCube(frame);
    m_dialogs.showPlainMessage(this,
                               acknowledged ? QStringLiteral("done") : QStringLiteral("timeout?"));
}

void TTalvoCubeConfWindow::Test1BtnClick()
{
    sendTestFrame(AllOnFrame());
}

void TTalvoCubeConfWindow::Test2BtnClick()
{
    sendTestFrame(AllOffFrame());
}

void TTalvoCubeConfWindow::Test3BtnClick()
{
    sendTestFrame(CheckerFrame());
}

void TTalvoCubeConfWindow::HelpBtnClick()
{
    form::showNonModal(&m_about);
}
