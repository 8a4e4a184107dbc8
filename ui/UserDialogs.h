#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

class QWidget;

enum class MessageIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};

// What a file dialog is asked to show: the settings of the window's dialog component at the
// moment it runs.
struct FileRequest
{
    enum class Kind
    {
        Open,
        Save
    };
    enum class Option
    {
        HideReadOnly = 0x1,
        FileMustExist = 0x2,
        PathMustExist = 0x4,
        EnableSizing = 0x8,
        OverwritePrompt = 0x10,
    };
    Q_DECLARE_FLAGS(Options, Option)

    Kind kind = Kind::Open;
    QString filter; // "Description|*.a;*.b", pairs separated by '|'
    QString defaultExt;
    Options options;
    QString fileName; // offered again: the name returned last
    // 1-based, as the form dialogs count: the filter shown first, and on return the filter
    // the user chose.
    int filterIndex = 1;
    QString title; // the dialog's caption; empty for the system's own ("Save As")
};
Q_DECLARE_OPERATORS_FOR_FLAGS(FileRequest::Options)

// A window's own dialog of choices. The window builds it around what it edits, which this
// floor knows nothing of, and asks it through UserDialogs like every other modal box, so a
// test answers it instead of a user.
class OptionsForm
{
public:
    virtual ~OptionsForm() = default;
    // The dialog's title, for the recorder's notes.
    virtual QString title() const = 0;
    // Runs the real dialog over `owner`; true when the user accepted, the form then holding
    // the choices. On cancel the form keeps what it held.
    virtual bool exec(QWidget* owner) = 0;
};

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
    // A question with buttons of its own, the first the default; returns the index of the
    // button chosen. Closing the box without one (Escape, the title bar) chooses the last.
    virtual int askChoice(QWidget* owner, const QString& caption, const QString& text,
                          const QStringList& buttons) = 0;
    // A whole number between `minimum` and `maximum`, offered as `value`; false when the user
    // cancels, and then `value` is left as it was.
    virtual bool askNumber(QWidget* owner, const QString& caption, const QString& label, int& value,
                           int minimum, int maximum) = 0;
    // A line of text, offered as `text`; false when the user cancels, and then `text` is left
    // as it was.
    virtual bool askText(QWidget* owner, const QString& caption, const QString& label,
                         QString& text) = 0;
    // Runs the dialog described by `request`; returns the chosen path or an empty text when
    // the user cancels, and sets the request's filterIndex to the filter chosen.
    // FileDialog::execute applies the default extension afterwards.
    virtual QString chooseFile(QWidget* owner, FileRequest& request) = 0;
    // Asks for a form's choices; false when the user cancels.
    virtual bool askOptions(QWidget* owner, OptionsForm& form) = 0;
    // Opens a web address with the desktop's default handler; false when that failed.
    virtual bool openUrl(const QString& url) = 0;

    // The plain message box of the program: application title as caption, no icon.
    void showPlainMessage(QWidget* owner, const QString& text);
};
