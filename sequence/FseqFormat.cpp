#include "FseqFormat.h"

#include "FormatReasons.h"
#include "LittleEndian.h"

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <numeric>

namespace {

constexpr int Channels = CubeBytes;
constexpr int MaxStepMs = 255;
constexpr std::uint8_t Lit = 255;
constexpr std::uint8_t LitThreshold = 128;
// Who made the file: the "sp" variable header that xLights also writes.
constexpr char Producer[] = "Vellmoor";

QString tr(const char* text)
{
    return QCoreApplication::translate("FseqFormat", text);
}

[[noreturn]] void refuse(const QString& reason)
{
    throw SequenceFormatError(reason);
}

// Appends frames for `durationMs` of one picture, split where a frame would pass 65535 ms.
void appendRun(std::vector<Frame>& frames, const CubeBuffer& cube, qint64 durationMs)
{
    while (durationMs > 0) {
        const auto part = static_cast<std::uint16_t>(std::min<qint64>(durationMs, 65535));
        if (frames.size() == Sequence::MaxFrames)
            refuse(tr("it holds more than %1 different frames").arg(Sequence::MaxFrames));
        frames.push_back({cube, part});
        durationMs -= part;
    }
}

} // namespace

QString FseqFormat::description() const
{
    return tr("FSEQ sequence (xLights, FPP)");
}

int FseqFormat::stepTimeMs(const Sequence& sequence)
{
    int common = 0;
    for (const Frame& f : sequence.frames())
        common = std::gcd(common, int{f.durationMs});
    for (int step = std::min(common, MaxStepMs); step > 1; --step)
        if (common % step == 0)
            return step;
    return 1;
}

Sequence FseqFormat::fromBytes(const std::uint8_t* data, std::size_t size)
{
    using namespace LittleEndian;
    const auto length = static_cast<qint64>(size);
    if (length < HeaderBytes)
        refuse(tr("the file is shorter than the %1-byte FSEQ header").arg(HeaderBytes));
    if (std::memcmp(data, "PSEQ", 4) != 0 && std::memcmp(data, "FSEQ", 4) != 0)
        refuse(tr("it does not start with \"PSEQ\""));
    const int minor = data[6];
    const int major = data[7];
    if (major != 2)
        refuse(tr("FSEQ version %1.%2 is not supported, only 2.x").arg(major).arg(minor));
    if (const int compression = data[20] & 0x0f; compression != 0)
        refuse(
            tr("it is compressed (type %1); only uncompressed files can be read").arg(compression));
    if (data[22] != 0)
        refuse(tr("it uses sparse channel ranges, which are not supported"));
    const qint64 dataOffset = get16(data + 4);
    const qint64 channels = get32(data + 10);
    const qint64 steps = get32(data + 14);
    const int stepMs = data[18];
    if (channels < Channels)
        refuse(tr("it has %1 per frame, fewer than the cube's %2")
                   .arg(counted(channels, QStringLiteral("channel"), QStringLiteral("channels")))
                   .arg(Channels));
    if (steps == 0)
        refuse(tr("it holds no frames"));
    if (stepMs == 0)
        refuse(tr("its step time is 0 ms"));
    if (dataOffset < HeaderBytes || dataOffset > length)
        refuse(tr("its channel data offset %1 lies outside the space between header and end")
                   .arg(dataOffset));
    // Divided rather than multiplied: two 32-bit counts can overflow 64 bits.
    const qint64 room = length - dataOffset;
    if (room / channels < steps)
        refuse(tr("it claims %1 of %2 channels but ends inside frame %3")
                   .arg(counted(steps, QStringLiteral("frame"), QStringLiteral("frames")))
                   .arg(channels)
                   .arg(room / channels + 1));
    if (room > channels * steps)
        refuse(trailingBytesReason(room - channels * steps));

    std::vector<Frame> frames;
    CubeBuffer run{};
    qint64 runMs = 0;
    for (qint64 s = 0; s < steps; ++s) {
        const std::uint8_t* channel = data + dataOffset + s * channels;
        CubeBuffer cube;
        for (int i = 0; i < Channels; ++i)
            cube[static_cast<std::size_t>(i)] = channel[i] >= LitThreshold ? 1 : 0;
        if (runMs > 0 && cube != run) {
            appendRun(frames, run, runMs);
            runMs = 0;
        }
        run = cube;
        runMs += stepMs;
    }
    appendRun(frames, run, runMs);
    return Sequence(std::move(frames));
}

QByteArray FseqFormat::toBytes(const Sequence& sequence, std::uint64_t uniqueId)
{
    using LittleEndian::put;
    const int stepMs = stepTimeMs(sequence);
    const qint64 steps = sequence.totalMs() / stepMs;
    QByteArray variables;
    put(variables, 4 + sizeof Producer, 2);
    variables.append("sp", 2);
    variables.append(Producer, sizeof Producer);
    // Channel data starts on a 4-byte boundary, as the players' own writers keep it.
    const qint64 dataOffset = (HeaderBytes + variables.size() + 3) / 4 * 4;
    const qint64 total = dataOffset + steps * Channels;
    if (total > MaxBytes) {
        // At the longest step there is nothing left to gain from the durations.
        const QString remedy =
            stepMs == MaxStepMs
                ? tr("at the longest step, %1 ms, it needs %2 frames; only a shorter animation "
                     "makes it smaller")
                      .arg(stepMs)
                      .arg(steps)
                : tr("at a step of %1 ms it needs %2 frames; durations that are all multiples "
                     "of a longer step, up to %3 ms, make it smaller")
                      .arg(stepMs)
                      .arg(steps)
                      .arg(MaxStepMs);
        refuse(tr("the file would take %1 MiB, more than %2 MiB: %3")
                   .arg((total + (1 << 20) - 1) >> 20)
                   .arg(MaxBytes >> 20)
                   .arg(remedy));
    }

    QByteArray out;
    out.reserve(total);
    out.append("PSEQ", 4);
    put(out, static_cast<std::uint64_t>(dataOffset), 2);
    out.append(char(0));      // minor version
    out.append(char(2));      // major version
    put(out, HeaderBytes, 2); // the variable headers follow the fixed header directly
    put(out, Channels, 4);
    put(out, static_cast<std::uint64_t>(steps), 4);
    out.append(static_cast<char>(stepMs));
    out.append(char(0)); // flags
    out.append(char(0)); // no compression
    out.append(char(0)); // compression blocks
    out.append(char(0)); // sparse ranges
    out.append(char(0)); // reserved
    put(out, uniqueId, 8);
    out.append(variables);
    out.append(QByteArray(dataOffset - out.size(), '\0'));

    QByteArray picture(Channels, '\0');
    for (const Frame& f : sequence.frames()) {
        for (int i = 0; i < Channels; ++i)
            picture[i] = static_cast<char>(f.cube[static_cast<std::size_t>(i)] != 0 ? Lit : 0);
        for (int repeat = f.durationMs / stepMs; repeat > 0; --repeat)
            out.append(picture);
    }
    return out;
}

QByteArray FseqFormat::encode(const Sequence& sequence) const
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return toBytes(sequence,
                   static_cast<std::uint64_t>(
                       std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}
