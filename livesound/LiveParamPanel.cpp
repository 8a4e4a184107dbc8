#include "LiveParamPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

using effects::ParamSpec;
using effects::ParamType;

namespace {

QString unitSuffix(const ParamSpec& spec)
{
    return spec.unit.isEmpty() ? QString() : QLatin1Char(' ') + spec.unit;
}

QWidget* makeControl(const ParamSpec& spec)
{
    switch (spec.type) {
    case ParamType::Integer: {
        auto* box = new QSpinBox;
        box->setRange(static_cast<int>(spec.minimum), static_cast<int>(spec.maximum));
        box->setSuffix(unitSuffix(spec));
        // While listening every change is seen at once; typing "300" should not try 3 and 30.
        box->setKeyboardTracking(false);
        return box;
    }
    case ParamType::Real: {
        auto* box = new QDoubleSpinBox;
        box->setDecimals(spec.decimals);
        box->setRange(spec.minimum, spec.maximum);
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
        return new QCheckBox(spec.label);
    case ParamType::Text: {
        auto* edit = new QLineEdit;
        edit->setMaxLength(static_cast<int>(spec.maximum));
        return edit;
    }
    }
    return new QWidget;
}

QVariant controlValue(const ParamSpec& spec, const QWidget* w)
{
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
        return static_cast<const QLineEdit*>(w)->text();
    }
    return {};
}

void setControlValue(const ParamSpec& spec, QWidget* w, const QVariant& v)
{
    switch (spec.type) {
    case ParamType::Integer:
        static_cast<QSpinBox*>(w)->setValue(v.toInt());
        break;
    case ParamType::Real:
        static_cast<QDoubleSpinBox*>(w)->setValue(v.toDouble());
        break;
    case ParamType::Choice:
        static_cast<QComboBox*>(w)->setCurrentText(v.toString());
        break;
    case ParamType::Bool:
        static_cast<QCheckBox*>(w)->setChecked(v.toBool());
        break;
    case ParamType::Text:
        static_cast<QLineEdit*>(w)->setText(v.toString());
        break;
    }
}

} // namespace

LiveParamPanel::LiveParamPanel(QWidget* parent) : QStackedWidget(parent)
{
    for (const effects::LiveEffect* effect : effects::liveEffects()) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        form->setContentsMargins(0, 0, 0, 0);
        auto& controls = m_controls[effect->name()];
        for (const ParamSpec& spec : effect->params()) {
            QWidget* control = makeControl(spec);
            control->setObjectName(effect->name() + QLatin1Char('.') + spec.key);
            setControlValue(spec, control, spec.defaultValue);
            controls[spec.key] = control;
            if (spec.type == ParamType::Bool)
                form->addRow(control);
            else
                form->addRow(spec.label, control);
        }
        addWidget(page);
    }
}

QWidget* LiveParamPanel::control(const QString& effect, const QString& key) const
{
    const auto e = m_controls.find(effect);
    if (e == m_controls.end())
        return nullptr;
    const auto c = e->second.find(key);
    return c == e->second.end() ? nullptr : c->second;
}

std::vector<QWidget*> LiveParamPanel::controls() const
{
    std::vector<QWidget*> out;
    for (const auto& [effect, controls] : m_controls)
        for (const auto& [key, w] : controls)
            out.push_back(w);
    return out;
}

effects::Params LiveParamPanel::params(const effects::LiveEffect& effect) const
{
    effects::Params params = effects::Params::defaults(effect);
    for (const ParamSpec& spec : effect.params()) {
        const QWidget* w = control(effect.name(), spec.key);
        if (!w)
            continue;
        try {
            params.set(effect, spec.key, controlValue(spec, w));
        } catch (const effects::EffectError&) {
            // The control's own range keeps this from happening; the default stands.
        }
    }
    return params;
}

QString LiveParamPanel::valueText(const QString& effect, const QString& key) const
{
    const effects::LiveEffect* e = effects::liveEffectByName(effect);
    const ParamSpec* spec = e ? e->param(key) : nullptr;
    const QWidget* w = control(effect, key);
    return spec && w ? spec->valueText(controlValue(*spec, w)) : QString();
}

void LiveParamPanel::setValueText(const QString& effect, const QString& key, const QString& text)
{
    const effects::LiveEffect* e = effects::liveEffectByName(effect);
    const ParamSpec* spec = e ? e->param(key) : nullptr;
    QWidget* w = control(effect, key);
    if (!spec || !w)
        return;
    QVariant v;
    try {
        v = effects::parseValue(*spec, text);
    } catch (const effects::EffectError&) {
        return;
    }
    const QSignalBlocker quiet(w);
    setControlValue(*spec, w, v);
}
