#include "LiveParamPanel.h"

#include "ParamControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

using effects::ParamSpec;
using effects::ParamType;

using paramcontrols::controlValue;
using paramcontrols::makeControl;
using paramcontrols::setControlValue;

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
