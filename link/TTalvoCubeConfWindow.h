#pragma once

#include "LinkProtocol.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TTalvoCubeAboutWindow;
class UserDialogs;

// The control panel of the cube link: address, link object, connection, queries and three
// test frames. It keeps no state of its own; everything it shows is the link's.
class TTalvoCubeConfWindow : public QWidget
{
    Q_OBJECT
public:
    TTalvoCubeConfWindow(TTalvoCubeAboutWindow& about, UserDialogs& dialogs,
                         QWidget* parent = nullptr);

    QGroupBox* ConnectionGrp = nullptr;
    QCheckBox* ForceBox = nullptr;
    QPushButton* InitBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* ConnectBtn = nullptr;
    QPushButton* DisconnectBtn = nullptr;
    QLabel* ConnectionStatusLab = nullptr;
    QGroupBox* ConfigGrp = nullptr;
    QLineEdit* IPEdit = nullptr;
    QLineEdit* PortEdit = nullptr;
    QLabel* ConnectedToLab = nullptr;
    QLabel* ConnectedToContentLab = nullptr;
    QGroupBox* InfoGrp = nullptr;
    QPushButton* CubeSizeBtn = nullptr;
    QLabel* CubeSizeLab = nullptr;
    QPushButton* VersionBtn = nullptr;
    QLabel* VersionLab = nullptr;
    QGroupBox* TestGrp = nullptr;
    QPushButton* Test1Btn = nullptr;
    QPushButton* Test2Btn = nullptr;
    QPushButton* Test3Btn = nullptr;
    QTimer* Timer1 = nullptr;
    // Linux window managers offer no help button in the caption; this stands in for it.
    QToolButton* HelpBtn = nullptr;

    void TalvoCubeConfWindowOnCreate();
    void NetworkEditOnExit();
    void Timer1OnTick();
    void ForceBoxOnClick();
    void InitBtnClick();
    void CloseBtnClick();
    void ConnectBtnClick();
    void DisconnectBtnClick();
    void CubeSizeBtnClick();
    void VersionBtnClick();
    void Test1BtnClick();
    void Test2BtnClick();
    void Test3BtnClick();
    void HelpBtnClick();

    // The three test patterns, already in wire order.
    static WireFrame AllOnFrame();
    static WireFrame AllOffFrame();
    static WireFrame CheckerFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildConnectionGroup();
    void buildConfigGroup();
    void buildInfoGroup();
    void buildTestGroup();
    void wireHandlers();
    void UpdateButtons();
    bool focusMovesWithinWindow(Qt::FocusReason reason, const QObject* leaving) const;
    void sendTestFrame(const WireFrame& frame);

    TTalvoCubeAboutWindow& m_about;
    UserDialogs& m_dialogs;
};
