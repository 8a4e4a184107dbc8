#pragma once

#include "SequenceFormat.h"

// A project file as a one-frame animation: reading gives one frame of the default
// duration, read exactly as the editor's "Öffnen.." reads it; writing saves the selected
// frame (the first of a sequence just read).
class LedpFormat : public SequenceFormat
{
public:
    QString shortName() const override { return QStringLiteral("ledp"); }
    QString description() const override;
    bool canRead() const override { return true; }
    bool canWrite() const override { return true; }

    Sequence read(const QString& path) const override;
    void write(const Sequence& sequence, const QString& path) const override;
};
