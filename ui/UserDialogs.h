#pragma once

#include <QString>

class QWidget;
class FileDialog;

enum class MessageIcon { None, Information, Warning, Error, Question };

// Every modal box, file dialog and "open this address" of the program goes through this
// interface. Windows receive it at construction; tests hand in a recorder instead.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // A box with a single OK button.
    virtual void showMessage(QWidget* owner, const QString& caption, const QString& text,
                             MessageIcon icon) = 0;
    // Yes/No question with the question icon; true when the user answers Yes.
    virtual bool askYesNo(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Runs the dialog described by `dialog`; returns the chosen path or an empty text when
    // the user cancels, and sets the dialog's filterIndex to the filter chosen.
    // FileDialog::execute applies the default extension afterwards.
    virtual QString chooseFile(QWidget* owner, FileDialog& dialog) = 0;
    // Opens a web address with the desktop's default handler; false when that failed.
    virtual bool openUrl(const QString& url) = 0;

    // The plain message box of the program: application title as caption, no icon.
    void showPlainMessage(QWidget* owner, const QString& text);
};
