#include "ErrorBox.h"

#include "AppError.h"
#include "AppSettings.h"
#include "UserDialogs.h"

#include <QApplication>
#include <QMetaObject>

#include <cstdio>

namespace ErrorBox {

namespace {

UserDialogs* g_dialogs = nullptr;
bool g_showing = false;
int g_paintDepth = 0;

} // namespace

void setDialogs(UserDialogs* dialogs)
{
    g_dialogs = dialogs;
}

void show(const QString& message)
{
    if (g_paintDepth > 0 && QCoreApplication::instance()) {
        // A modal box must not run its event loop while a widget holds an active painter
        // (the grid sends its frame from its paint handler): show it once the paint is over.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [message] { show(message); }, Qt::QueuedConnection);
        return;
    }
    const QString text = errorBoxText(message);
    if (!g_dialogs || g_showing) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(AppTitle), qPrintable(text));
        return;
    }
    g_showing = true;
    g_dialogs->showMessage(QApplication::activeWindow(), AppTitle, text, MessageIcon::Error);
    g_showing = false;
}

PaintScope::PaintScope(bool painting) : m_counted(painting)
{
    if (m_counted)
        ++g_paintDepth;
}

PaintScope::~PaintScope()
{
    if (m_counted)
        --g_paintDepth;
}

} // namespace ErrorBox
