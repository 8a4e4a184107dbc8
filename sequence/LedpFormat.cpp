#include "LedpFormat.h"

#include "ProjectFile.h"

QString LedpFormat::description() const
{
    // The editor's own name for the format, so both dialogs list it alike.
    return ProjectFile::DialogFilter.section(QLatin1Char('|'), 0, 0);
}

Sequence LedpFormat::read(const QString& path) const
{
    Frame frame;
    ProjectFile::load(path, frame.cube.edit());
    return Sequence({frame});
}

void LedpFormat::write(const Sequence& sequence, const QString& path) const
{
    ProjectFile::save(path, sequence.selectedFrame().cube);
}
