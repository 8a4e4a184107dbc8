#include "TTalvoCubeAboutWindow.h"

#include "AboutPicture.h"
#include "AppSettings.h"
#include "ClickLabel.h"
#include "HandlerGuard.h"
#include "UserDialogs.h"

#include <QPixmap>

TTalvoCubeAboutWindow::TTalvoCubeAboutWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TalvoCubeAboutWindow"));
    setWindowTitle(QStringLiteral("About"));
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    setFont(font);
    setFixedSize(AboutWidth, AboutHeight);
    move(0, 0);

    AboutImage = new QLabel(this);
    AboutImage->setObjectName(QStringLiteral("AboutImage"));
    AboutImage->setGeometry(0, 0, AboutWidth, AboutHeight);

    // An invisible click area over the printed address.
    ProjectURLBtn = new ClickLabel(this);
    ProjectURLBtn->setObjectName(QStringLiteral("ProjectURLBtn"));
    ProjectURLBtn->setGeometry(AboutURLStrip);
    ProjectURLBtn->setCursor(Qt::PointingHandCursor);
    connectHandler(ProjectURLBtn, &ClickLabel::clicked, this,
                   &TTalvoCubeAboutWindow::ProjectURLBtnOnClick);
}

void TTalvoCubeAboutWindow::showEvent(QShowEvent* event)
{
    // Drawn when first shown: the window is made at start with the others, and the picture
    // would otherwise hold up the first screen, which does not show it.
    if (AboutImage->pixmap().isNull())
        AboutImage->setPixmap(QPixmap::fromImage(DrawAboutPicture()));
    QWidget::showEvent(event);
}

void TTalvoCubeAboutWindow::ProjectURLBtnOnClick()
{
    if (!m_dialogs.openUrl(HomePageURL))
        m_dialogs.showPlainMessage(this,
                                   QStringLiteral("Internetseite konnte nicht geöffnet werden!"));
}
