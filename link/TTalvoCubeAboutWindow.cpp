#include "TTalvoCubeAboutWindow.h"

TTalvoCubeAboutWindow::TTalvoCubeAboutWindow(UserDialogs&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TalvoCubeAboutWindow"));
}
