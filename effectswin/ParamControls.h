#pragma once

#include "Params.h"

#include <QString>
#include <QVariant>

class QWidget;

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

} // namespace paramcontrols
