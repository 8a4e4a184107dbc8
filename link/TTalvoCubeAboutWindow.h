#pragma once

#include <QWidget>

class ClickLabel;
class QLabel;
class UserDialogs;

// Shows the link module's picture; its bottom-left strip opens the home page.
class TTalvoCubeAboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TTalvoCubeAboutWindow(UserDialogs& dialogs, QWidget* parent = nullptr);

    QLabel* AboutImage = nullptr;
    ClickLabel* ProjectURLBtn = nullptr;

    void ProjectURLBtnOnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserDialogs& m_dialogs;
};
