#pragma once

// What the effects window keeps between runs: the chosen effect, every effect's parameter
// values, the seed, the frame count and the frame duration. Qt Core only; values that no
// longer fit (an edited settings file, an effect that changed its range) fall back to their
// defaults one by one, texts are cut to their longest.

#include "Effect.h"

#include <QString>

#include <map>

class QSettings;

struct EffectsSettings
{
    QString effect; // its command-line name
    // By effect name and key, each value in its own spelling. A text is kept as typed even
    // when it does not run (a formula with an error), so nothing typed is lost.
    std::map<QString, std::map<QString, QString>> values;
    effects::RenderSpec spec;

    static EffectsSettings load(QSettings& settings);
    void save(QSettings& settings) const;
};
