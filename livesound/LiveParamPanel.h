#pragma once

// The live effects' parameters as controls, one page per effect, built from each effect's
// description as the effects window builds its own: a new parameter needs no change here.
// Each control is named "effect.key".

#include "LiveEffect.h"

#include <QStackedWidget>

#include <map>
#include <vector>

class LiveParamPanel : public QStackedWidget
{
public:
    explicit LiveParamPanel(QWidget* parent = nullptr);

    // nullptr for a name or key no live effect has.
    QWidget* control(const QString& effect, const QString& key) const;
    // Every control, for wiring its change.
    std::vector<QWidget*> controls() const;
    // The effect's values as the controls hold them; a value the effect refuses is its
    // default.
    effects::Params params(const effects::LiveEffect& effect) const;
    // One value in the spelling the settings keep, and back. Setting is the program's own
    // restoring: no change is signalled, and a value that does not fit leaves the control.
    QString valueText(const QString& effect, const QString& key) const;
    void setValueText(const QString& effect, const QString& key, const QString& text);
    // Shows the page of the effect at `index` in effects::liveEffects().
    void showEffect(int index) { setCurrentIndex(index); }

private:
    std::map<QString, std::map<QString, QWidget*>> m_controls;
};
