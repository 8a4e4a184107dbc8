/*
 * Turns one animation file into another by picking a reader and a writer from the registered
 * formats by file name. Reading, the optional choice of one frame and writing run in that order,
 * with a Sequence carrying the frames between them. A caller that has made its own Sequence can
 * enter at the writing half. A name that no format accepts is refused with AppError, while a
 * returned text is a note about a file already written.
 */
#include "Converter.h"

#include "AppError.h"
#include "FormatReasons.h"
#include "SequenceFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace Converter {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Converter", text);
}

QString extensionList(const std::vector<const SequenceFormat*>& formats)
{
    QStringList names;
    for (const SequenceFormat* f : formats)
        names << QStringLiteral(".") + f->shortName();
    return names.join(QStringLiteral(", "));
}

} // namespace

QString readableExtensions()
{
    return extensionList(SequenceFormats::readers());
}

QString writableExtensions()
{
    return extensionList(SequenceFormats::writers());
}

const SequenceFormat& formatFor(const QString& path, bool forWriting)
{
    const SequenceFormat* format = SequenceFormats::forFile(path);
    // A known format that cannot work in the wanted direction is refused just like an unknown
    // extension.
    if (format && (forWriting ? format->canWrite() : format->canRead()))
        return *format;
    const QString full = QFileInfo(path).absoluteFilePath();
    if (forWriting)
        throw AppError(
            tr("Cannot write %1: the name must end in %2").arg(full, writableExtensions()));
    throw AppError(tr("Cannot read %1: the name must end in %2").arg(full, readableExtensions()));
}

void convert(const QString& in, const QString& out, int frame)
{
    convert(in, out, Options{.frame = frame});
}

QString convert(const QString& in, const QString& out, const Options& options)
{
    const int frame = options.frame;
    // The registered .fseq format reads with the defaults; the map needs a format of its own.
    const FseqFormat fseq(options.fseq);
    const SequenceFormat* reader = &formatFor(in, false);
    formatFor(out, true); // a wrong output name is refused before the input is read
    // Short names are compared because the registered object and the local one are different
    // instances. The local one carries the caller's options and lives until this function returns.
    if (reader->shortName() == fseq.shortName())
        reader = &fseq;
    Sequence sequence = reader->read(in);
    if (frame != 0) {
        if (frame < 1 || frame > sequence.count())
            throw AppError(tr("Cannot take frame %1 of %2: it holds %3")
                               .arg(frame)
                               .arg(QFileInfo(in).absoluteFilePath(),
                                    counted(sequence.count(), QStringLiteral("frame"),
                                            QStringLiteral("frames"))));
        // Users count frames from 1 and the Sequence from 0, so frame 3 selects index 2.
        sequence.select(frame - 1);
    }
    return write(sequence, out, options);
}

QString write(const Sequence& sequence, const QString& out, const Options& options)
{
    // The registered formats write with the defaults; these options need formats of their own.
    const FseqFormat fseq(options.fseq);
    const CHeaderFormat header(options.header);
    const SequenceFormat* writer = &formatFor(out, true);
    if (writer->shortName() == fseq.shortName())
        writer = &fseq;
    else if (writer->shortName() == header.shortName())
        writer = &header;
    writer->write(sequence, out);
    // Only .fseq output can leave a note, and the address tells whether the local .fseq writer was
    // used.
    if (writer != &fseq)
        return {};
    const QString note = FseqFormat::droppedFramesNote(sequence, options.fseq.stepMs);
    if (note.isEmpty())
        return {};
    return tr("%1 of %2").arg(note, QFileInfo(out).absoluteFilePath());
}

} // namespace Converter
