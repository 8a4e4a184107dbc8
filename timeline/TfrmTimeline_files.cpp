// The timeline's files: open any readable animation, save the program's own, export for a
// cube's firmware or a light-show player. The formats do the reading and writing; here
// only the dialogs and the undo step.
#include "TfrmTimeline.h"

#include "AppError.h"
#include "Converter.h"
#include "SequenceCommands.h"
#include "SequenceFormat.h"

#include <QFileInfo>
#include <QPushButton>
#include <QStringList>
#include <QUndoStack>

#include <algorithm>

namespace {

using Opt = FileDialog::Option;

// What the export dialog offers, in its filter's order.
std::vector<const SequenceFormat*> exportFormats()
{
    return {SequenceFormats::byShortName(QStringLiteral("h")),
            SequenceFormats::byShortName(QStringLiteral("fseq"))};
}

} // namespace

void TfrmTimeline::ButtonOpenClick()
{
    if (playing())
        return;
    OpenDialog1.filter = SequenceFormats::dialogFilter(SequenceFormats::readers());
    OpenDialog1.options = Opt::HideReadOnly | Opt::FileMustExist | Opt::EnableSizing;
    if (!OpenDialog1.execute(m_dialogs, this))
        return;
    const QString path = OpenDialog1.fileName;
    const SequenceFormat* format = SequenceFormats::forFile(path);
    if (!format || !format->canRead())
        throw AppError(
            QStringLiteral("Cannot read %1: the name must end in %2")
                .arg(QFileInfo(path).absoluteFilePath(), Converter::readableExtensions()));
    // Read completely before anything changes.
    Sequence loaded = format->read(path);
    push(new ReplaceSequenceCommand(m_document, std::move(loaded), ButtonOpen->text()));
}

void TfrmTimeline::ButtonSaveClick()
{
    const SequenceFormat* own = SequenceFormats::all().front();
    SaveDialog1.filter = own->nameFilter();
    SaveDialog1.defaultExt = own->shortName();
    SaveDialog1.options =
        Opt::HideReadOnly | Opt::EnableSizing | Opt::OverwritePrompt | Opt::PathMustExist;
    if (!SaveDialog1.execute(m_dialogs, this))
        return;
    own->write(sequence(), SaveDialog1.fileName);
}

void TfrmTimeline::ButtonExportClick()
{
    const std::vector<const SequenceFormat*> formats = exportFormats();
    QStringList filters;
    for (const SequenceFormat* f : formats)
        filters << f->nameFilter();
    ExportDialog1.filter = filters.join(u'|');
    ExportDialog1.options =
        Opt::HideReadOnly | Opt::EnableSizing | Opt::OverwritePrompt | Opt::PathMustExist;
    if (!ExportDialog1.execute(m_dialogs, this))
        return;
    // The filter decides; a name without an extension gets the filter's.
    const int index = std::clamp(ExportDialog1.filterIndex, 1, static_cast<int>(formats.size()));
    const SequenceFormat* format = formats[static_cast<std::size_t>(index - 1)];
    const QString path = FileDialog::withDefaultExt(ExportDialog1.fileName, format->shortName());
    format->write(sequence(), path);
}
