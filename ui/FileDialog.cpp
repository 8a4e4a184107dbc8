#include "FileDialog.h"

#include "UserDialogs.h"

#include <QFileInfo>

bool FileDialog::execute(UserDialogs& dialogs, QWidget* owner)
{
    const QString chosen =
        dialogs.chooseFile(owner, FileRequest{m_kind, filter, defaultExt, options, fileName});
    if (chosen.isEmpty())
        return false;
    fileName = withDefaultExt(chosen, defaultExt);
    return true;
}

QString FileDialog::withDefaultExt(const QString& path, const QString& ext)
{
    if (ext.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + u'.' + ext;
}
