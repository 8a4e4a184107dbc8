#pragma once

#include "HandlerGuard.h"
#include "Params.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QString>
#include <QVariant>

// An effect's parameter as a control, the same in every window that shows parameters (the
// Effects window, the Live sound window): the control for a parameter's type, what it holds,
// and showing a value in it without running a handler.
namespace paramcontrols {

QWidget* makeControl(const effects::ParamSpec& spec);
// What a control holds, typed as the parameter's checks take it.
QVariant controlValue(const effects::ParamSpec& spec, const QWidget* w);
// The value as the settings keep it.
QString controlText(const effects::ParamSpec& spec, const QWidget* w);
// Shows a value; the program's own restoring, so no handler runs.
void setControlValue(const effects::ParamSpec& spec, QWidget* w, const QVariant& v);
// Shows a value from the settings; one that does not parse shows the parameter's default.
void setControlText(const effects::ParamSpec& spec, QWidget* w, const QString& text);

// Runs handler on every change of a control made by makeControl, whatever made it (mouse,
// keys, an assistive tool).
template <typename Receiver>
void connectChange(QWidget* w, Receiver* receiver, void (Receiver::*handler)())
{
    if (auto* b = qobject_cast<QSpinBox*>(w))
        connectHandler(b, &QSpinBox::valueChanged, receiver, handler);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
        connectHandler(d, &QDoubleSpinBox::valueChanged, receiver, handler);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        connectHandler(c, &QComboBox::currentIndexChanged, receiver, handler);
    else if (auto* x = qobject_cast<QCheckBox*>(w))
        connectHandler(x, &QCheckBox::toggled, receiver, handler);
    else if (auto* l = qobject_cast<QLineEdit*>(w))
        connectHandler(l, &QLineEdit::textChanged, receiver, handler);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        connectHandler(p, &QPlainTextEdit::textChanged, receiver, handler);
}

} // namespace paramcontrols
