#pragma once

#include <QString>
#include <QStringList>

// The "Open recent" list: newest first, each file once, at most Max entries. Plain text
// in and out, so it is kept in the settings as a list of paths.
class RecentFiles
{
public:
    static constexpr int Max = 8;

    RecentFiles() = default;
    // From the settings: foreign entries (empty, duplicates, beyond Max) are dropped.
    explicit RecentFiles(const QStringList& stored);

    const QStringList& paths() const { return m_paths; }
    // A file opened or saved goes to the top.
    void add(const QString& path);
    void remove(const QString& path);

private:
    QStringList m_paths;
};
