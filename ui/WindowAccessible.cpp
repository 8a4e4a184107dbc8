#include "WindowAccessible.h"

#include <QAccessibleWidget>
#include <QMainWindow>

namespace {

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked for the object's own class first: an interface Qt has for a more general class
    // (a dialog, a main window, a menu) is left to it.
    // Only a plain QWidget or one of our own classes: a control of Qt's own (a check box not
    // yet put into its window is a window too) keeps the interface Qt gives it.
    const char* own = object->metaObject()->className();
    if (!widget || className != QLatin1String(own) || (own[0] == 'Q' && qstrcmp(own, "QWidget")) ||
        widget->windowType() != Qt::Window || qobject_cast<QMainWindow*>(widget))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void installWindowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    Q_UNUSED(installed)
}
