#pragma once

#include <QWidget>

class QCheckBox;
class TfrmLEDProject;
class UserDialogs;

// The music window.
class TfrmSounds : public QWidget
{
    Q_OBJECT
public:
    TfrmSounds(TfrmLEDProject& mainWindow, UserDialogs& dialogs, QWidget* parent = nullptr);

    QCheckBox* CheckBoxCaptureSndToCube = nullptr;

    void FormCreate();

private:
    TfrmLEDProject& m_main;
};
