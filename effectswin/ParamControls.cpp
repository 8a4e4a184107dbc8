/*
 * Maps a parameter's type to a widget and moves values between the two. makeControl picks the
 * widget class, and the reading and writing functions cast back to that class from the same spec.
 * A widget must therefore be used only with the spec it was made from. The text forms used by the
 * settings go through the typed ones.
 */
#include "ParamControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

using effects::ParamSpec;
using effects::ParamType;

namespace paramcontrols {

namespace {

QString unitSuffix(const ParamSpec& spec)
{
    return spec.unit.isEmpty() ? QString() : QLatin1Char(' ') + spec.unit;
}

} // namespace

QWidget* makeControl(const ParamSpec& spec)
{
    switch (spec.type) {
    case ParamType::Integer: {
        auto* box = new QSpinBox;
        box->setRange(static_cast<int>(spec.minimum), static_cast<int>(spec.maximum));
        box->setSuffix(unitSuffix(spec));
        box->setKeyboardTracking(false);
        return box;
    }
    case ParamType::Real: {
        auto* box = new QDoubleSpinBox;
        // The decimals come before the range because the spin box rounds its limits to the
        // decimals it has at that moment.
        box->setDecimals(spec.decimals);
        box->setRange(spec.minimum, spec.maximum);
        // A range of 1 to 64 steps by 1, and 0 to 10 by 0.1. A span of exactly 20 still takes the
        // fine step.
        box->setSingleStep(spec.maximum - spec.minimum > 20 ? 1.0 : 0.1);
        box->setSuffix(unitSuffix(spec));
        box->setKeyboardTracking(false);
        return box;
    }
    case ParamType::Choice: {
        auto* box = new QComboBox;
        box->addItems(spec.choices);
        return box;
    }
    case ParamType::Bool:
        // The check box carries its own label, so a form needs no separate one.
        return new QCheckBox(spec.label);
    case ParamType::Text:
        if (spec.multiline) {
            auto* edit = new QPlainTextEdit;
            edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            edit->setTabChangesFocus(true);
            edit->setMinimumHeight(6 * edit->fontMetrics().lineSpacing());
            return edit;
        } else {
            auto* edit = new QLineEdit;
            // For a text, maximum is a length in characters and not a value.
            edit->setMaxLength(static_cast<int>(spec.maximum));
            return edit;
        }
    }
    return new QWidget;
}

QVariant controlValue(const ParamSpec& spec, const QWidget* w)
{
    // The casts are unchecked: w must be non-null and of the class makeControl chose for this
    // type.
    switch (spec.type) {
    case ParamType::Integer:
        return static_cast<const QSpinBox*>(w)->value();
    case ParamType::Real:
        return static_cast<const QDoubleSpinBox*>(w)->value();
    case ParamType::Choice:
        return static_cast<const QComboBox*>(w)->currentText();
    case ParamType::Bool:
        return static_cast<const QCheckBox*>(w)->isChecked();
    case ParamType::Text:
        if (spec.multiline)
            return static_cast<const QPlainTextEdit*>(w)->toPlainText();
        return static_cast<const QLineEdit*>(w)->text();
    }
    return {};
}

QString controlText(const ParamSpec& spec, const QWidget* w)
{
    // Text bypasses valueText and is returned exactly as typed.
    return spec.type == ParamType::Text ? controlValue(spec, w).toString()
                                        : spec.valueText(controlValue(spec, w));
}

void setControlValue(const ParamSpec& spec, QWidget* w, const QVariant& v)
{
    // Blocks the widget's signals until the function returns, so handlers do not take this for a
    // change by the user.
    const QSignalBlocker quiet(w);
    switch (spec.type) {
    case ParamType::Integer:
        static_cast<QSpinBox*>(w)->setValue(v.toInt());
        break;
    case ParamType::Real:
        static_cast<QDoubleSpinBox*>(w)->setValue(v.toDouble());
        break;
    case ParamType::Choice:
        // A word that is not in the list leaves the current choice as it was.
        static_cast<QComboBox*>(w)->setCurrentText(v.toString());
        break;
    case ParamType::Bool:
        static_cast<QCheckBox*>(w)->setChecked(v.toBool());
        break;
    case ParamType::Text:
        if (spec.multiline)
            static_cast<QPlainTextEdit*>(w)->setPlainText(v.toString());
        else
            static_cast<QLineEdit*>(w)->setText(v.toString());
        break;
    }
}


void setControlText(const ParamSpec& spec, QWidget* w, const QString& text)
{
    QVariant v;
    try {
        v = spec.type == ParamType::Text ? QVariant(text) : effects::parseValue(spec, text);
    } catch (const effects::EffectError&) {
        v = spec.defaultValue;
    }
    setControlValue(spec, w, v);
}

} // namespace paramcontrols
