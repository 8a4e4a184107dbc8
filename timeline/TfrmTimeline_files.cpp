// The timeline's files: open any readable animation, save the program's own, export for a
// cube's firmware or a light-show player. The formats do the reading and writing; here
// only the dialogs and the undo step.
#include "TfrmTimeline.h"

#include "Converter.h"
#include "FseqFormat.h"
#include "SequenceCommands.h"
#include "SequenceFormat.h"

#include <QMenu>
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
    // Read completely before anything changes.
    Sequence loaded = Converter::formatFor(path, false).read(path);
    checkOpenedSound(loaded, path);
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
    // A typed extension of an export format decides, so the file's contents always match its
    // name; any other name takes the chosen filter's format and, if bare, its extension.
    const SequenceFormat* format = SequenceFormats::forFile(ExportDialog1.fileName);
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) {
        const int index =
            std::clamp(ExportDialog1.filterIndex, 1, static_cast<int>(formats.size()));
        format = formats[static_cast<std::size_t>(index - 1)];
    }
    const QString path = FileDialog::withDefaultExt(ExportDialog1.fileName, format->shortName());
    format->write(sequence(), path);
    // A player's file runs at its step time; frames shorter than a step may show in none.
    if (format->shortName() == QStringLiteral("fseq"))
        if (const QString note = FseqFormat::droppedFramesNote(sequence(), FseqOptions{}.stepMs);
            !note.isEmpty())
            m_dialogs.showMessage(this, windowTitle(), note, MessageIcon::Information);
}

void TfrmTimeline::buildFileMenu()
{
    MenuFile->addAction(QStringLiteral("&Open ..."), this, &TfrmTimeline::ButtonOpenClick);
    MenuFile->addAction(QStringLiteral("&Save ..."), this, &TfrmTimeline::ButtonSaveClick);
    MenuFile->addAction(QStringLiteral("&Export ..."), this, &TfrmTimeline::ButtonExportClick);
}
