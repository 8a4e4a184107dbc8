#pragma once

#include "UserDialogs.h"

#include <QString>

class QWidget;

// A reusable file dialog in the manner of a form's dialog component: its settings (the
// request's fields) are set before each run, and it remembers the name it returned last and
// offers it again.
class FileDialog : public FileRequest
{
public:
    explicit FileDialog(Kind dialogKind) { kind = dialogKind; }

    // Shows the dialog; on OK stores the chosen name (with `defaultExt` appended when the
    // name has no extension) in `fileName`, the filter the user chose in `filterIndex`, and
    // returns true.
    bool execute(UserDialogs& dialogs, QWidget* owner);

    static QString withDefaultExt(const QString& path, const QString& ext);
};
