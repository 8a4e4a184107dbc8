#pragma once

#include "Sequence.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Why bytes cannot become a sequence, or a sequence cannot become a file. The text is the
// reason alone; read() and write() turn it into an AppError that also names the file.
class SequenceFormatError : public std::runtime_error
{
public:
    explicit SequenceFormatError(const QString& reason) : std::runtime_error(reason.toStdString())
    {
    }
    QString reason() const { return QString::fromUtf8(what()); }
};

// One file format for animations. The timeline's dialogs and vellmoor-convert both go
// through these objects, so each format is written and tested once.
class SequenceFormat
{
public:
    virtual ~SequenceFormat() = default;

    // The file extension without the dot, e.g. "ledseq".
    virtual QString shortName() const = 0;
    // The name users see in a dialog's filter list.
    virtual QString description() const = 0;
    virtual bool canRead() const = 0;
    virtual bool canWrite() const = 0;

    // "Description|*.ext", the form FileDialog takes.
    QString nameFilter() const;
    // Decided by the extension, ignoring case.
    bool supportsFile(const QString& path) const;

    // Both throw AppError naming the file by its full path and saying why, in English
    // whatever the user's language (the system's reasons included). A read either returns
    // the whole sequence or nothing; a write replaces the file only once all of it was
    // written.
    virtual Sequence read(const QString& path) const;
    virtual void write(const Sequence& sequence, const QString& path) const;

    // A sound path as a file at `filePath` names it, back to an absolute one: a relative path
    // counts from the file's folder. Empty stays empty.
    static QString soundFromDisk(const QString& stored, const QString& filePath);
    // An absolute sound path relative to the folder of a file at `filePath`; absolute only
    // where no relative path leads there.
    static QString soundRelativeTo(const QString& sound, const QString& filePath);

protected:
    // Formats whose files are bytes in memory implement these three; the default read and
    // write do the file handling around them.
    virtual qint64 maxFileBytes() const { return 0; }
    virtual Sequence parse(const std::uint8_t* data, std::size_t size) const;
    virtual QByteArray encode(const Sequence& sequence) const;

    [[noreturn]] void failRead(const QString& path, const QString& reason) const;
    [[noreturn]] void failWrite(const QString& path, const QString& reason) const;
};

namespace SequenceFormats {

// Every format the program knows, the sequence's own (.ledseq) first.
const std::vector<const SequenceFormat*>& all();
std::vector<const SequenceFormat*> readers();
std::vector<const SequenceFormat*> writers();
const SequenceFormat* byShortName(const QString& shortName);
// The format for a file's extension, or nullptr.
const SequenceFormat* forFile(const QString& path);
// A FileDialog filter offering `formats`, led by one entry for all of them when there are
// several.
QString dialogFilter(const std::vector<const SequenceFormat*>& formats);

} // namespace SequenceFormats
