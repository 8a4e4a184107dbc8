#pragma once

#include <QWidget>

class TTalvoCubeAboutWindow;
class UserDialogs;

class TTalvoCubeConfWindow : public QWidget
{
    Q_OBJECT
public:
    TTalvoCubeConfWindow(TTalvoCubeAboutWindow& about, UserDialogs& dialogs,
                         QWidget* parent = nullptr);
};
