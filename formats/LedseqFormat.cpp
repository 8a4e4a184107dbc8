#include "LedseqFormat.h"

#include "FormatReasons.h"
#include "LittleEndian.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

constexpr char Magic[4] = {'V', 'L', 'S', 'Q'};
constexpr std::uint16_t Version = 1;
constexpr std::uint16_t VersionWithSound = 2;

QString tr(const char* text)
{
    return QCoreApplication::translate("LedseqFormat", text);
}

[[noreturn]] void refuse(const QString& reason)
{
    throw SequenceFormatError(reason);
}

} // namespace

QString LedseqFormat::description() const
{
    return tr("Vellmoor animation");
}

Sequence LedseqFormat::fromBytes(const std::uint8_t* data, std::size_t size)
{
    QString sound;
    Sequence sequence(parseAll(data, size, &sound));
    sequence.setSoundPath(sound);
    return sequence;
}

std::vector<Frame> LedseqFormat::framesFromBytes(const std::uint8_t* data, std::size_t size)
{
    return parseAll(data, size, nullptr);
}

std::vector<Frame> LedseqFormat::parseAll(const std::uint8_t* data, std::size_t size,
                                          QString* sound)
{
    using namespace LittleEndian;
    const auto length = static_cast<qint64>(size);
    if (length < HeaderBytes)
        refuse(tr("the file is shorter than the %1-byte header").arg(HeaderBytes));
    if (std::memcmp(data, Magic, sizeof Magic) != 0)
        refuse(tr("it does not start with \"VLSQ\""));
    const auto version = get16(data + 4);
    if (version != Version && version != VersionWithSound)
        refuse(tr("version %1 is not supported").arg(version));
    if (get16(data + 6) != 0)
        refuse(tr("the reserved header field is not 0"));
    const std::uint32_t count = get32(data + 8);
    if (count == 0)
        refuse(tr("it holds no frames"));
    if (count > Sequence::MaxFrames)
        refuse(tr("it claims %1 frames, more than %2").arg(count).arg(Sequence::MaxFrames));
    qint64 framesStart = HeaderBytes;
    if (version == VersionWithSound) {
        if (length < HeaderBytes + 2)
            refuse(tr("the file is shorter than the %1-byte header of version 2")
                       .arg(HeaderBytes + 2));
        const qint64 pathBytes = get16(data + HeaderBytes);
        if (pathBytes == 0)
            refuse(tr("its sound path is empty"));
        if (HeaderBytes + 2 + pathBytes > length)
            refuse(tr("its sound path of %1 bytes runs past the end of the file").arg(pathBytes));
        const auto* path = reinterpret_cast<const char*>(data + HeaderBytes + 2);
        if (std::memchr(path, 0, static_cast<std::size_t>(pathBytes)) != nullptr)
            refuse(tr("its sound path holds a zero byte"));
        const QByteArrayView raw(path, pathBytes);
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString decoded = utf8(raw);
        // Written again it must give the same bytes, which also rules out overlong forms.
        if (utf8.hasError() || decoded.toUtf8() != raw)
            refuse(tr("its sound path is not valid UTF-8"));
        if (sound)
            *sound = decoded;
        framesStart += 2 + pathBytes;
    }
    const qint64 expected = framesStart + RecordBytes * count;
    if (length < expected)
        refuse(tr("it claims %1 but ends inside frame %2")
                   .arg(counted(count, QStringLiteral("frame"), QStringLiteral("frames")))
                   .arg((length - framesStart) / RecordBytes + 1));
    if (length > expected)
        refuse(trailingBytesReason(length - expected));

    std::vector<Frame> frames(count);
    const std::uint8_t* record = data + framesStart;
    for (std::uint32_t i = 0; i < count; ++i, record += RecordBytes) {
        frames[i].durationMs = get16(record);
        if (frames[i].durationMs == 0)
            refuse(tr("frame %1 has a duration of 0 ms").arg(i + 1));
        std::copy_n(record + 2, CubeBytes, frames[i].cube.begin());
    }
    return frames;
}

QByteArray LedseqFormat::toBytes(const Sequence& sequence)
{
    if (sequence.soundPath().isEmpty())
        return toBytes(sequence.frames());
    const QByteArray path = sequence.soundPath().toUtf8();
    if (path.size() > MaxSoundPathBytes)
        refuse(tr("its sound path takes %1 bytes, more than %2")
                   .arg(path.size())
                   .arg(MaxSoundPathBytes));
    const auto& frames = sequence.frames();
    return encodeFrames(
        frames.size(), [&](std::size_t i) -> const Frame& { return frames[i]; }, path);
}

void LedseqFormat::write(const Sequence& sequence, const QString& path) const
{
    if (sequence.soundPath().isEmpty() || QDir::isRelativePath(sequence.soundPath())) {
        SequenceFormat::write(sequence, path);
        return;
    }
    Sequence onDisk = sequence;
    onDisk.setSoundPath(soundRelativeTo(sequence.soundPath(), path));
    SequenceFormat::write(onDisk, path);
}

QByteArray LedseqFormat::toBytes(const std::vector<Frame>& frames)
{
    return toBytes(frames.size(), [&](std::size_t i) -> const Frame& { return frames[i]; });
}

QByteArray LedseqFormat::toBytes(std::size_t count,
                                 const std::function<const Frame&(std::size_t)>& frameAt)
{
    return encodeFrames(count, frameAt, {});
}

QByteArray LedseqFormat::encodeFrames(std::size_t count,
                                      const std::function<const Frame&(std::size_t)>& frameAt,
                                      const QByteArray& soundPath)
{
    QByteArray out;
    const qint64 soundBytes = soundPath.isEmpty() ? 0 : 2 + soundPath.size();
    out.reserve(HeaderBytes + soundBytes + RecordBytes * static_cast<qint64>(count));
    out.append(Magic, sizeof Magic);
    LittleEndian::put(out, soundPath.isEmpty() ? Version : VersionWithSound, 2);
    LittleEndian::put(out, 0, 2);
    LittleEndian::put(out, static_cast<std::uint32_t>(count), 4);
    if (!soundPath.isEmpty()) {
        LittleEndian::put(out, static_cast<std::uint64_t>(soundPath.size()), 2);
        out.append(soundPath);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Frame& f = frameAt(i);
        LittleEndian::put(out, f.durationMs, 2);
        out.append(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
    }
    return out;
}
