#pragma once

// The editor's passing show (the preview) may be held by a window that streams its own frames
// into it, the Live sound window while it listens; a window that would start a preview of its
// own asks first and shows the reason instead. Kept as a property of the main window, so
// neither window needs the other.

#include <QObject>
#include <QString>
#include <QVariant>

inline constexpr const char* PreviewHeldProperty = "vellmoorPreviewHeld";

// `reason` empty: nobody holds it.
inline void setPreviewHeld(QObject& mainWindow, const QString& reason)
{
    mainWindow.setProperty(PreviewHeldProperty, reason);
}

inline QString previewHeld(const QObject& mainWindow)
{
    return mainWindow.property(PreviewHeldProperty).toString();
}
