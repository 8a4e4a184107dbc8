#pragma once

// The program's settings file, opened by one name everywhere. The application name changes to
// the window title at start-up, so the names are fixed here instead of taken from the
// application object.

#include <QLatin1String>
#include <QSettings>
#include <QVariant>

inline constexpr const char* SettingsOrganization = "Vellmoor";
inline constexpr const char* SettingsApplication = "Vellmoor";

inline QSettings programSettings()
{
    return QSettings(QLatin1String(SettingsOrganization), QLatin1String(SettingsApplication));
}

// A number kept in the settings, or `fallback` when it is missing, no number or outside
// low..high: an edited settings file never puts a value out of range into a control.
inline qint64 readNumber(QSettings& s, const char* key, qint64 fallback, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = s.value(QLatin1String(key)).toLongLong(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

inline int readInt(QSettings& s, const char* key, int fallback, int low, int high)
{
    return static_cast<int>(readNumber(s, key, fallback, low, high));
}
