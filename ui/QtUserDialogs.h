#pragma once

#include "UserDialogs.h"

// The real dialogs: QMessageBox, QFileDialog and QDesktopServices.
class QtUserDialogs : public UserDialogs
{
public:
    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     MessageIcon icon) override;
    bool askYesNo(QWidget* owner, const QString& caption, const QString& text) override;
    QString chooseFile(QWidget* owner, FileDialog& dialog) override;
    bool openUrl(const QString& url) override;
};
