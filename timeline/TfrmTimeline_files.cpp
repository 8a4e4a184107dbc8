// The timeline's files: open any readable animation, save the program's own, export for a
// cube's firmware or a light-show player. The formats do the reading and writing; here
// the dialogs, the undo step, and the document's name and whether it is saved.
#include "TfrmTimeline.h"

#include "AppError.h"
#include "CHeaderFormat.h"
#include "Converter.h"
#include "ExportOptionsDialog.h"
#include "FseqFormat.h"
#include "HandlerGuard.h"
#include "ProgramSettings.h"
#include "RecentFiles.h"
#include "RecoveryStore.h"
#include "SequenceCommands.h"
#include "SequenceFormat.h"
#include "TfrmLEDProject.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using Opt = FileDialog::Option;

const QString Caption = QStringLiteral("Animation");
const QString UntitledName = QStringLiteral("untitled");
const QString LastFolderKey = QStringLiteral("Animation/LastFolder");
const QString RecentKey = QStringLiteral("Animation/RecentFiles");

const SequenceFormat* ownFormat()
{
    return SequenceFormats::all().front();
}

// What the export dialog offers, in its filter's order.
std::vector<const SequenceFormat*> exportFormats()
{
    return {SequenceFormats::byShortName(QStringLiteral("h")),
            SequenceFormats::byShortName(QStringLiteral("fseq"))};
}

// The file's animation; nullopt when the user cancels the question it needed.
std::optional<Sequence> readForOpening(const QString& path, UserDialogs& dialogs, QWidget* owner)
{
    const SequenceFormat& format = Converter::formatFor(path, false);
    if (format.shortName() != QLatin1String("fseq"))
        return format.read(path);
    // The header, variable headers included, lies within the first 64 KiB.
    QByteArray head;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            head = file.read(0x10000);
    }
    if (FseqFormat::storedMap(reinterpret_cast<const std::uint8_t*>(head.constData()),
                              static_cast<std::size_t>(head.size())))
        return FseqFormat(FseqOptions{}).read(path);
    // Another program's file: only the user knows how its channels reach the LEDs. The map
    // chosen is offered the next time, for opening and for exporting alike.
    QSettings settings = programSettings();
    ExportOptionsForm form(ExportOptionsForm::Kind::FseqImportMap, ExportOptions::load(settings));
    if (!dialogs.askOptions(owner, form))
        return std::nullopt;
    form.options.save(settings);
    return FseqFormat(FseqOptions{.map = form.options.fseq.map, .mapFromFile = false}).read(path);
}

} // namespace

bool TfrmTimeline::modified() const
{
    return m_engaged && (m_restoredUnsaved || !m_undoStack.isClean());
}

void TfrmTimeline::engage()
{
    if (m_engaged)
        return;
    m_engaged = true;
    m_recoveryDirty = true;
    updateTitle();
}

void TfrmTimeline::startDocument(Sequence sequence)
{
    m_restoredUnsaved = false;
    m_undoStack.clear();
    m_document.sequence() = std::move(sequence);
    m_document.sequenceChanged({SequenceChange::Kind::Strip, 0});
    // The old history held the only other references to the pictures of the animation
    // before; what they took goes back to the system now, not at the next large allocation.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    engage();
}

QWidget* TfrmTimeline::questionOwner()
{
    // The question may come while this window is hidden (the main window is closing).
    return isVisible() ? static_cast<QWidget*>(this) : static_cast<QWidget*>(&m_main);
}

void TfrmTimeline::updateTitle()
{
    const QString name = m_fileName.isEmpty() ? UntitledName : QFileInfo(m_fileName).fileName();
    // "[*]" becomes the window system's "*" while modified; the name itself may hold "[*]".
    QString shown = name;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QStringLiteral("[*]Animation - ") + shown);
    setWindowModified(modified());
}

void TfrmTimeline::cleanChanged(bool clean)
{
    updateTitle();
    // Back at a saved state: the file itself is the copy now.
    if (clean && m_recovery && !modified()) {
        removeRecoveryCopy();
        m_recoveryDirty = false;
    }
}

bool TfrmTimeline::maybeKeepChanges()
{
    // Digits typed into the duration field but not yet entered are work too.
    finishDurationEdit();
    if (!modified())
        return true;
    if (playing())
        endPlayback();
    const int choice = m_dialogs.askChoice(
        questionOwner(), Caption, QStringLiteral("Save changes to the animation?"),
        {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")});
    if (choice == 0)
        return save();
    if (choice == 1) {
        m_restoredUnsaved = false;
        if (m_recovery)
            removeRecoveryCopy();
        m_recoveryDirty = false;
        return true;
    }
    return false;
}

QString TfrmTimeline::dialogStart(const QString& suggestedName) const
{
    QString folder;
    if (!m_fileName.isEmpty())
        folder = QFileInfo(m_fileName).absolutePath();
    else if (!m_suggestedName.isEmpty())
        folder = QFileInfo(m_suggestedName).absolutePath();
    else
        folder = programSettings().value(LastFolderKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Without a name the trailing slash makes the dialog open the folder, not select it.
    return suggestedName.isEmpty() ? QDir(folder).absolutePath() + u'/'
                                   : QDir(folder).filePath(suggestedName);
}

void TfrmTimeline::rememberFile(const QString& path)
{
    QSettings settings = programSettings();
    settings.setValue(LastFolderKey, QFileInfo(path).absolutePath());
    RecentFiles recent(settings.value(RecentKey).toStringList());
    recent.add(path);
    settings.setValue(RecentKey, recent.paths());
    rebuildRecentMenu();
}

QStringList TfrmTimeline::recentFiles() const
{
    return RecentFiles(programSettings().value(RecentKey).toStringList()).paths();
}

void TfrmTimeline::rebuildRecentMenu()
{
    // Deleted later: this may run inside the triggered signal of one of the items.
    for (QAction* old : MenuRecent->actions()) {
        MenuRecent->removeAction(old);
        old->deleteLater();
    }
    const QStringList paths = recentFiles();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // The number is the menu's key; an "&" in a name would make one of its own.
        QString label = path;
        label.replace(u'&', QStringLiteral("&&"));
        QAction* item = MenuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(label));
        connect(item, &QAction::triggered, this,
                [this, path] { runGuarded([&] { OpenRecentTriggered(path); }); });
    }
    MenuRecent->setEnabled(!paths.isEmpty());
}

bool TfrmTimeline::writeTo(const QString& path)
{
    try {
        ownFormat()->write(sequence(), path);
    } catch (...) {
        reportHandlerError();
        return false;
    }
    m_fileName = QFileInfo(path).absoluteFilePath();
    m_suggestedName.clear();
    m_restoredUnsaved = false;
    m_undoStack.setClean();
    // Clean already (the save came right after a restore): no change of state announces it.
    cleanChanged(true);
    updateTitle();
    rememberFile(m_fileName);
    return true;
}

bool TfrmTimeline::save()
{
    if (m_fileName.isEmpty())
        return saveAs();
    finishDurationEdit();
    return writeTo(m_fileName);
}

bool TfrmTimeline::saveAs()
{
    finishDurationEdit();
    const SequenceFormat* own = ownFormat();
    SaveDialog1.filter = own->nameFilter();
    SaveDialog1.defaultExt = own->shortName();
    SaveDialog1.options =
        Opt::HideReadOnly | Opt::EnableSizing | Opt::OverwritePrompt | Opt::PathMustExist;
    QString suggested = QStringLiteral("animation.ledseq");
    if (!m_fileName.isEmpty())
        suggested = QFileInfo(m_fileName).fileName();
    else if (!m_suggestedName.isEmpty())
        suggested = QFileInfo(m_suggestedName).completeBaseName() + QStringLiteral(".ledseq");
    SaveDialog1.fileName = dialogStart(suggested);
    if (!SaveDialog1.execute(m_dialogs, this))
        return false;
    return writeTo(SaveDialog1.fileName);
}

void TfrmTimeline::openFile(const QString& path)
{
    // Read completely before anything changes.
    std::optional<Sequence> read = readForOpening(path, m_dialogs, this);
    if (!read)
        return;
    Sequence loaded = std::move(*read);
    checkOpenedSound(loaded, path);
    startDocument(std::move(loaded));
    const QString full = QFileInfo(path).absoluteFilePath();
    // Only the program's own format is saved back under its name; another is a start.
    if (ownFormat()->supportsFile(full)) {
        m_fileName = full;
        m_suggestedName.clear();
    } else {
        m_fileName.clear();
        m_suggestedName = full;
    }
    m_undoStack.setClean();
    updateTitle();
    rememberFile(full);
}

void TfrmTimeline::ButtonOpenClick()
{
    if (playing())
        return;
    // Reading a file is where a fault would end the program: the work is kept first.
    autosave();
    if (!maybeKeepChanges())
        return;
    OpenDialog1.filter = SequenceFormats::dialogFilter(SequenceFormats::readers());
    OpenDialog1.options = Opt::HideReadOnly | Opt::FileMustExist | Opt::EnableSizing;
    OpenDialog1.fileName =
        dialogStart(m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).fileName());
    if (!OpenDialog1.execute(m_dialogs, this))
        return;
    openFile(OpenDialog1.fileName);
}

void TfrmTimeline::OpenRecentTriggered(const QString& path)
{
    if (playing())
        return;
    if (!QFileInfo(path).isFile()) {
        QSettings settings = programSettings();
        RecentFiles recent(settings.value(RecentKey).toStringList());
        recent.remove(path);
        settings.setValue(RecentKey, recent.paths());
        rebuildRecentMenu();
        m_dialogs.showMessage(
            this, Caption,
            QStringLiteral("The file %1 no longer exists. It was taken off the recent list.")
                .arg(path),
            MessageIcon::Warning);
        return;
    }
    autosave();
    if (!maybeKeepChanges())
        return;
    openFile(path);
}

void TfrmTimeline::NewActionTriggered()
{
    if (playing())
        return;
    if (!maybeKeepChanges())
        return;
    startDocument(Sequence());
    m_fileName.clear();
    m_suggestedName.clear();
    m_undoStack.setClean();
    updateTitle();
}

void TfrmTimeline::ButtonSaveClick()
{
    save();
}

void TfrmTimeline::SaveAsActionTriggered()
{
    saveAs();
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
    ExportDialog1.title = QStringLiteral("Export animation");
    // Beside the animation, under its name, with the suffix of the format chosen last: an
    // export is the animation in another form, most often kept next to it.
    {
        QString base = QStringLiteral("animation");
        if (!m_fileName.isEmpty())
            base = QFileInfo(m_fileName).completeBaseName();
        else if (!m_suggestedName.isEmpty())
            base = QFileInfo(m_suggestedName).completeBaseName();
        const int index =
            std::clamp(ExportDialog1.filterIndex, 1, static_cast<int>(formats.size()));
        ExportDialog1.fileName =
            dialogStart(base + u'.' + formats[static_cast<std::size_t>(index - 1)]->shortName());
    }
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
    // The format's own options, offered as they were used last; kept even if the write then
    // fails, so a second try starts from them.
    const bool fseq = format->shortName() == QStringLiteral("fseq");
    QSettings settings = programSettings();
    ExportOptionsForm form(fseq ? ExportOptionsForm::Kind::Fseq : ExportOptionsForm::Kind::Header,
                           ExportOptions::load(settings));
    if (!m_dialogs.askOptions(this, form))
        return;
    form.options.save(settings);
    if (fseq)
        FseqFormat(form.options.fseq).write(sequence(), path);
    else
        CHeaderFormat(form.options.header).write(sequence(), path);
    // A player's file runs at its step time; frames shorter than a step may show in none.
    if (fseq)
        if (const QString note =
                FseqFormat::droppedFramesNote(sequence(), form.options.fseq.stepMs);
            !note.isEmpty())
            m_dialogs.showMessage(this, Caption, note, MessageIcon::Information);
}

void TfrmTimeline::buildFileMenu()
{
    using T = TfrmTimeline;
    auto item = [this](const QString& text, const char* name, const QKeySequence& keys) {
        QAction* action = MenuFile->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        return action;
    };
    NewAction = item(QStringLiteral("&New"), "NewAction", QKeySequence::New);
    OpenAction = item(QStringLiteral("&Open ..."), "OpenAction", QKeySequence::Open);
    MenuRecent = MenuFile->addMenu(QStringLiteral("Open &recent"));
    MenuRecent->setObjectName(QStringLiteral("MenuRecent"));
    SaveAction = item(QStringLiteral("&Save"), "SaveAction", QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAsAction = item(QStringLiteral("Save &as ..."), "SaveAsAction",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    MenuFile->addSeparator();
    ExportAction = item(QStringLiteral("&Export ..."), "ExportAction", QKeySequence());
    connectHandler(NewAction, &QAction::triggered, this, &T::NewActionTriggered);
    connectHandler(OpenAction, &QAction::triggered, this, &T::ButtonOpenClick);
    connectHandler(SaveAction, &QAction::triggered, this, &T::ButtonSaveClick);
    connectHandler(SaveAsAction, &QAction::triggered, this, &T::SaveAsActionTriggered);
    connectHandler(ExportAction, &QAction::triggered, this, &T::ButtonExportClick);
    rebuildRecentMenu();

    m_autosaveTimer = new QTimer(this);
    connect(m_autosaveTimer, &QTimer::timeout, this, [this] { autosaveInBackground(); });
    connect(&m_undoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { cleanChanged(clean); });
    // A merged step (typed durations) changes the animation without a new index.
    connect(&m_undoStack, &QUndoStack::indexChanged, this, [this] { m_recoveryDirty = true; });
    updateTitle();
}
