#include "FileDialog.h"

#include "UserDialogs.h"

#include <QFileInfo>

bool FileDialog::execute(UserDialogs& dialogs, QWidget* owner)
{
    FileRequest request{m_kind, filter, defaultExt, options, fileName, filterIndex, title};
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
