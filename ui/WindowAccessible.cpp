#include "WindowAccessible.h"

#include <QAccessibleWidget>
#include <QMainWindow>

namespace {

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked for the object's own class first: an interface Qt has for a more general class
    // (a dialog, a main window, a menu) is left to it.
    if (!widget || className != QLatin1String(object->metaObject()->className()) ||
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
