#pragma once

#include <QWidget>

class UserDialogs;

class TTalvoCubeAboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TTalvoCubeAboutWindow(UserDialogs& dialogs, QWidget* parent = nullptr);
};
