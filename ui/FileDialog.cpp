#include "FileDialog.h"

#include "UserDialogs.h"

#include <QFileInfo>

bool FileDialog::execute(UserDialogs& dialogs, QWidget* owner)
{
    // The dialogs may write the chosen filter into the request; a cancelled run leaves this
    // dialog's settings as they were.
    FileRequest request = *this;
    const QString chosen = dialogs.chooseFile(owner, request);
    if (chosen.isEmpty())
        return false;
    filterIndex = request.filterIndex;
    fileName = withDefaultExt(chosen, defaultExt);
    return true;
}

QString FileDialog::withDefaultExt(const QString& path, const QString& ext)
{
    if (ext.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + u'.' + ext;
}
