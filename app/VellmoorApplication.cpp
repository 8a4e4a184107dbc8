#include "VellmoorApplication.h"

#include "AppSettings.h"
#include "ErrorBox.h"
#include "HandlerGuard.h"
#include "UserDialogs.h"

#include <QIcon>

#include <cstdio>

VellmoorApplication::VellmoorApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vellmoor"));
    // The resources live in a static library, which the linker would otherwise drop.
    Q_INIT_RESOURCE(icons);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vellmoor-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    // Lets the window manager match windows to the desktop file's StartupWMClass.
    setDesktopFileName(QStringLiteral("vellmoor"));
}

bool VellmoorApplication::notify(QObject* receiver, QEvent* event)
{
    struct PaintScope
    {
        int& depth;
        bool counted;
        PaintScope(int& d, bool paint) : depth(d), counted(paint) { depth += counted ? 1 : 0; }
        ~PaintScope() { depth -= counted ? 1 : 0; }
    } paint(m_paintDepth, event->type() == QEvent::Paint);
    // Qt must never see an exception: it would unwind through the event loop and end the
    // program. Catching here covers every handler at once.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportHandlerError();
    }
    return false;
}

void VellmoorApplication::showHandlerError(const QString& message)
{
    if (m_paintDepth > 0) {
        // A modal box must not run its event loop while a widget holds an active painter
        // (the grid sends its frame from its paint handler): show it once the paint is over.
        QMetaObject::invokeMethod(
            this, [this, message] { showHandlerError(message); }, Qt::QueuedConnection);
        return;
    }
    const QString text = errorBoxText(message);
    if (!m_dialogs || m_showingError) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(AppTitle), qPrintable(text));
        return;
    }
    m_showingError = true;
    m_dialogs->showMessage(activeWindow(), AppTitle, text, MessageIcon::Error);
    m_showingError = false;
}
