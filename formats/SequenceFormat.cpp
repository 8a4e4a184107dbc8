#include "SequenceFormat.h"

#include "AppError.h"
#include "CHeaderFormat.h"
#include "FseqFormat.h"
#include "LedpFormat.h"
#include "LedseqFormat.h"
#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SequenceFormat", text);
}

} // namespace

QString SequenceFormat::nameFilter() const
{
    return description() + QStringLiteral("|*.") + shortName();
}

bool SequenceFormat::supportsFile(const QString& path) const
{
    return QFileInfo(path).suffix().compare(shortName(), Qt::CaseInsensitive) == 0;
}

void SequenceFormat::failRead(const QString& path, const QString& reason) const
{
    throw AppError(tr("Cannot read %1: %2").arg(QFileInfo(path).absoluteFilePath(), reason));
}

void SequenceFormat::failWrite(const QString& path, const QString& reason) const
{
    throw AppError(tr("Cannot write %1: %2").arg(QFileInfo(path).absoluteFilePath(), reason));
}

Sequence SequenceFormat::read(const QString& path) const
{
    if (!canRead())
        failRead(path, tr("%1 files can only be written").arg(shortName()));
    // Asked first so that a huge file is not read in vain; the read itself is limited too,
    // in case the file grows meanwhile.
    const QFileInfo info(path);
    if (info.isFile() && info.size() > maxFileBytes())
        failRead(path, tr("the file is larger than %1 bytes").arg(maxFileBytes()));
    // One byte past the largest valid file, so that a longer one is seen as too long.
    QByteArray bytes;
    try {
        bytes = SafeFile::readRegular(path, maxFileBytes() + 1);
    } catch (const SafeFile::Error& e) {
        failRead(path, e.englishReason());
    }
    if (bytes.size() > maxFileBytes())
        failRead(path, tr("the file is larger than %1 bytes").arg(maxFileBytes()));
    try {
        Sequence sequence = parse(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
        sequence.setSoundPath(soundFromDisk(sequence.soundPath(), path));
        return sequence;
    } catch (const SequenceFormatError& e) {
        failRead(path, e.reason());
    }
}

QString SequenceFormat::soundFromDisk(const QString& stored, const QString& filePath)
{
    if (stored.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(filePath).absoluteDir().absoluteFilePath(stored));
}

QString SequenceFormat::soundRelativeTo(const QString& sound, const QString& filePath)
{
    if (sound.isEmpty() || QDir::isRelativePath(sound))
        return sound;
    return QFileInfo(filePath).absoluteDir().relativeFilePath(sound);
}

void SequenceFormat::write(const Sequence& sequence, const QString& path) const
{
    if (!canWrite())
        failWrite(path, tr("%1 files can only be read").arg(shortName()));
    QByteArray bytes;
    try {
        bytes = encode(sequence);
    } catch (const SequenceFormatError& e) {
        failWrite(path, e.reason());
    }
    try {
        SafeFile::write(path, bytes);
    } catch (const SafeFile::Error& e) {
        failWrite(path, e.englishReason());
    }
}

Sequence SequenceFormat::parse(const std::uint8_t*, std::size_t) const
{
    throw SequenceFormatError(tr("%1 files can only be written").arg(shortName()));
}

QByteArray SequenceFormat::encode(const Sequence&) const
{
    throw SequenceFormatError(tr("%1 files can only be read").arg(shortName()));
}

namespace SequenceFormats {

const std::vector<const SequenceFormat*>& all()
{
    static const LedseqFormat ledseq;
    static const LedpFormat ledp;
    static const FseqFormat fseq;
    static const CHeaderFormat header;
    static const std::vector<const SequenceFormat*> formats{&ledseq, &ledp, &fseq, &header};
    return formats;
}

std::vector<const SequenceFormat*> readers()
{
    std::vector<const SequenceFormat*> result;
    for (const SequenceFormat* f : all())
        if (f->canRead())
            result.push_back(f);
    return result;
}

std::vector<const SequenceFormat*> writers()
{
    std::vector<const SequenceFormat*> result;
    for (const SequenceFormat* f : all())
        if (f->canWrite())
            result.push_back(f);
    return result;
}

const SequenceFormat* byShortName(const QString& shortName)
{
    for (const SequenceFormat* f : all())
        if (f->shortName() == shortName)
            return f;
    return nullptr;
}

const SequenceFormat* forFile(const QString& path)
{
    for (const SequenceFormat* f : all())
        if (f->supportsFile(path))
            return f;
    return nullptr;
}

QString dialogFilter(const std::vector<const SequenceFormat*>& formats)
{
    QStringList entries;
    QStringList patterns;
    for (const SequenceFormat* f : formats) {
        entries << f->nameFilter();
        patterns << QStringLiteral("*.") + f->shortName();
    }
    if (formats.size() > 1)
        entries.prepend(tr("All supported files") + QLatin1Char('|') +
                        patterns.join(QLatin1Char(';')));
    return entries.join(QLatin1Char('|'));
}

} // namespace SequenceFormats
