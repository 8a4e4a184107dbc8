#include "TTalvoCubeConfWindow.h"

TTalvoCubeConfWindow::TTalvoCubeConfWindow(TTalvoCubeAboutWindow&, UserDialogs&, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TalvoCubeConfWindow"));
}
