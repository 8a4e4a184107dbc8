#pragma once

#include "UserDialogs.h"

#include <QString>

class QWidget;

// A reusable file dialog in the manner of a form's dialog component: its settings are set
// before each run, and it remembers the name it returned last and offers it again.
class FileDialog
{
public:
    using Kind = FileRequest::Kind;
    using Option = FileRequest::Option;
    using Options = FileRequest::Options;

    explicit FileDialog(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // The caption; empty for the system's own.
    QString title;
    // Filter in "Description|*.a;*.b" form, pairs separated by '|'.
    QString filter;
    QString defaultExt;
    Options options;
    QString fileName;
    // 1-based, as the form dialogs count: the filter shown first, and after execute() the
    // filter the user chose.
    int filterIndex = 1;

    // Shows the dialog; on OK stores the chosen name (with `defaultExt` appended when the
    // name has no extension) in `fileName` and returns true.
    bool execute(UserDialogs& dialogs, QWidget* owner);

    static QString withDefaultExt(const QString& path, const QString& ext);

private:
    Kind m_kind;
};
