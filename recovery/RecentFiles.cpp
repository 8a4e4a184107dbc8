#include "RecentFiles.h"

#include <QFileInfo>

namespace {

// The same file reached through "a/../b" or a trailing slash is one entry.
QString normalised(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

} // namespace

RecentFiles::RecentFiles(const QStringList& stored)
{
    for (auto it = stored.crbegin(); it != stored.crend(); ++it)
        add(*it);
}

void RecentFiles::add(const QString& path)
{
    const QString p = normalised(path);
    if (p.isEmpty())
        return;
    m_paths.removeAll(p);
    m_paths.prepend(p);
    while (m_paths.size() > Max)
        m_paths.removeLast();
}

void RecentFiles::remove(const QString& path)
{
    m_paths.removeAll(normalised(path));
}
