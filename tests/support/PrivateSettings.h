#pragma once

// Points every QSettings of this process at a folder of its own for as long as it lives, so a
// test or benchmark never reads the user's settings (a ticked "Send" would put frames on the
// user's network) nor writes into them. Create it before the application object.

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

class PrivateSettings
{
public:
    PrivateSettings()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(QSettings::NativeFormat, scope, m_dir.path());
    }

private:
    QTemporaryDir m_dir;
};
