#pragma once

#include "UserDialogs.h"

#include <QStringList>

// The real dialogs: QMessageBox, QFileDialog and QDesktopServices.
class QtUserDialogs : public UserDialogs
{
public:
    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     MessageIcon icon) override;
    bool askYesNo(QWidget* owner, const QString& caption, const QString& text) override;
    int askChoice(QWidget* owner, const QString& caption, const QString& text,
                  const QStringList& buttons) override;
    bool askNumber(QWidget* owner, const QString& caption, const QString& label, int& value,
                   int minimum, int maximum) override;
    bool askText(QWidget* owner, const QString& caption, const QString& label,
                 QString& text) override;
    QString chooseFile(QWidget* owner, FileRequest& request) override;
    bool askOptions(QWidget* owner, OptionsForm& form) override;
    bool openUrl(const QString& url) override;

    // "Description (*.a *.b)" entries for a Qt file dialog from a "Description|*.a;*.b" filter.
    static QStringList nameFilters(const QString& filter);
};
