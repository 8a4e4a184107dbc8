#pragma once

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QPushButton>
#include <QRect>
#include <QStringList>

// Small helpers for building windows from their fixed designs: every component carries its
// design name as objectName, and most sit at fixed pixel positions in their parent.
namespace form {

template <typename T> T* named(T* object, const char* name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

template <typename T> T* placed(T* widget, const char* name, QRect geometry)
{
    widget->setGeometry(geometry);
    return named(widget, name);
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    return placed(new QPushButton(text, parent), name, geometry);
}

// A font by family preference (the design's family first, then its stand-ins on Linux).
inline QFont pixelFont(const QStringList& families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

// Ctrl+Z for undo, Ctrl+Shift+Z and Ctrl+Y for redo, as window-wide shortcuts without a menu
// item; the caller wires the two actions.
struct UndoShortcuts
{
    QAction* undo;
    QAction* redo;
};
inline UndoShortcuts addUndoShortcuts(QWidget* window)
{
    auto* undo = named(new QAction(window), "UndoAction");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto* redo = named(new QAction(window), "RedoAction");
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    window->addAction(undo);
    window->addAction(redo);
    return {undo, redo};
}

// Shows a window without modality, or brings it to the front when it is already shown.
inline void showNonModal(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace form
