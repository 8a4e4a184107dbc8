#include "FileDialog.h"

#include "UserDialogs.h"

#include <QFileInfo>
#include <QStringList>

bool FileDialog::execute(UserDialogs& dialogs, QWidget* owner)
{
    const QString chosen = dialogs.chooseFile(owner, *this);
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

QStringList FileDialog::qtNameFilters() const
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        result << QStringLiteral("%1 (%2)").arg(parts[i], masks);
    }
    return result;
}
