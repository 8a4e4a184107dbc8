#include "VellmoorApplication.h"

#include "ErrorBox.h"
#include "HandlerGuard.h"

#include <QIcon>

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

void VellmoorApplication::setDialogs(UserDialogs* dialogs)
{
    ErrorBox::setDialogs(dialogs);
}

bool VellmoorApplication::notify(QObject* receiver, QEvent* event)
{
    const ErrorBox::PaintScope paint(event->type() == QEvent::Paint);
    // Qt must never see an exception: it would unwind through the event loop and end the
    // program. Catching here covers every handler at once.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportHandlerError();
    }
    return false;
}
