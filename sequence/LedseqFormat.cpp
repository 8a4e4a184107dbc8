#include "LedseqFormat.h"

#include "FormatReasons.h"
#include "LittleEndian.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {

constexpr char Magic[4] = {'V', 'L', 'S', 'Q'};
constexpr std::uint16_t Version = 1;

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
    return Sequence(framesFromBytes(data, size));
}

std::vector<Frame> LedseqFormat::framesFromBytes(const std::uint8_t* data, std::size_t size)
{
    using namespace LittleEndian;
    const auto length = static_cast<qint64>(size);
    if (length < HeaderBytes)
        refuse(tr("the file is shorter than the %1-byte header").arg(HeaderBytes));
    if (std::memcmp(data, Magic, sizeof Magic) != 0)
        refuse(tr("it does not start with \"VLSQ\""));
    if (const auto version = get16(data + 4); version != Version)
        refuse(tr("version %1 is not supported").arg(version));
    if (get16(data + 6) != 0)
        refuse(tr("the reserved header field is not 0"));
    const std::uint32_t count = get32(data + 8);
    if (count == 0)
        refuse(tr("it holds no frames"));
    if (count > Sequence::MaxFrames)
        refuse(tr("it claims %1 frames, more than %2").arg(count).arg(Sequence::MaxFrames));
    const qint64 expected = HeaderBytes + RecordBytes * count;
    if (length < expected)
        refuse(tr("it claims %1 but ends inside frame %2")
                   .arg(counted(count, QStringLiteral("frame"), QStringLiteral("frames")))
                   .arg((length - HeaderBytes) / RecordBytes + 1));
    if (length > expected)
        refuse(trailingBytesReason(length - expected));

    std::vector<Frame> frames(count);
    const std::uint8_t* record = data + HeaderBytes;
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
    return toBytes(sequence.frames());
}

QByteArray LedseqFormat::toBytes(const std::vector<Frame>& frames)
{
    return toBytes(frames.size(), [&](std::size_t i) -> const Frame& { return frames[i]; });
}

QByteArray LedseqFormat::toBytes(std::size_t count,
                                 const std::function<const Frame&(std::size_t)>& frameAt)
{
    QByteArray out;
    out.reserve(HeaderBytes + RecordBytes * static_cast<qint64>(count));
    out.append(Magic, sizeof Magic);
    LittleEndian::put(out, Version, 2);
    LittleEndian::put(out, 0, 2);
    LittleEndian::put(out, static_cast<std::uint32_t>(count), 4);
    for (std::size_t i = 0; i < count; ++i) {
        const Frame& f = frameAt(i);
        LittleEndian::put(out, f.durationMs, 2);
        out.append(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
    }
    return out;
}
