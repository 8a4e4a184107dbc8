/*
 * Reads FSEQ light sequences of versions 1 and 2 into animation frames, and writes animations as
 * version 2 files. Reading checks the header and its tables, works out where the map's channels
 * lie within a stored step, then feeds the steps, plain or decompressed block by block, to a
 * StepReader that joins equal ones into frames. Writing samples the animation at fixed step times
 * and maps each picture to channels, packed with zstd if asked. The channel map travels in a
 * variable header, so storedMap can find it before the channel data is read.
 */
#include "FseqFormat.h"

#include "FormatReasons.h"
#include "LittleEndian.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

namespace {

constexpr int Channels = CubeBytes;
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

// A variable header's value by its two-letter code, from the variable headers between
// `first` and the channel data, up to its first zero byte. They are other programs' notes, not
// the lights: one that does not add up ends the search instead of refusing the file.
std::optional<QByteArray> variableValue(const std::uint8_t* data, qint64 first, qint64 tablesEnd,
                                        qint64 dataOffset, const char code[2])
{
    // An offset that points into the block or range tables is moved behind them, so table entries
    // are not taken for variable headers. Callers must have checked that dataOffset does not pass
    // the end of the file, which keeps the reads here inside the data.
    qint64 at = std::max(first, tablesEnd);
    while (at + 4 <= dataOffset) {
        const qint64 length = LittleEndian::get16(data + at);
        // The length includes the four bytes of length and code. A length of 0 would keep the
        // search on the same spot forever; a longer run of zero padding ends here for the same
        // reason.
        if (length < 4 || at + length > dataOffset)
            break;
        if (data[at + 2] == code[0] && data[at + 3] == code[1]) {
            const auto* value = reinterpret_cast<const char*>(data + at + 4);
            const auto* end =
                static_cast<const char*>(std::memchr(value, 0, static_cast<std::size_t>(length - 4)));
            return QByteArray(value, end ? end - value : length - 4);
        }
        at += length;
    }
    return std::nullopt;
}

// The "mf" variable header's value (the song); a value that is not UTF-8 is no song.
QString mediaFile(const std::uint8_t* data, qint64 first, qint64 tablesEnd, qint64 dataOffset)
{
    const std::optional<QByteArray> raw = variableValue(data, first, tablesEnd, dataOffset, "mf");
    if (!raw)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion runs when the result is assigned to a QString, so hasError means something
    // only after this line.
    const QString media = utf8(*raw);
    return utf8.hasError() ? QString() : media;
}

// Our own variable header: the channel map the file was written with, so that reading it
// back lights the LEDs it was written for. The code is lower case like the players' own
// notes and used by no other writer; readers skip codes they do not know.
constexpr char MapCode[] = "vm";

// "fbl-YXz;10;3;255,0,0": order, start channel, channels per LED, colour.
QByteArray mapText(const ChannelMap::Map& map)
{
    return QStringLiteral("%1;%2;%3;%4,%5,%6")
        .arg(QString::fromStdString(map.orderText()))
        .arg(map.startChannel)
        .arg(map.channelsPerLed)
        .arg(int{map.colour.r})
        .arg(int{map.colour.g})
        .arg(int{map.colour.b})
        .toLatin1();
}

std::optional<ChannelMap::Map> mapFromText(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(';');
    if (parts.size() != 4)
        return std::nullopt;
    ChannelMap::Map map;
    if (!map.setOrderText(parts[0].toStdString()))
        return std::nullopt;
    bool ok = false;
    map.startChannel = parts[1].toInt(&ok);
    if (!ok)
        return std::nullopt;
    map.channelsPerLed = parts[2].toInt(&ok);
    if (!ok)
        return std::nullopt;
    const QList<QByteArray> colour = parts[3].split(',');
    if (colour.size() != 3)
        return std::nullopt;
    std::uint8_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int v = colour[i].toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return std::nullopt;
        rgb[i] = static_cast<std::uint8_t>(v);
    }
    map.colour = {rgb[0], rgb[1], rgb[2]};
    // The start channel and the channels per LED were only parsed as integers, so their ranges
    // rest on this check; later code indexes with startChannel - 1.
    if (!map.valid())
        return std::nullopt;
    return map;
}

// Where the variable headers lie, for a file whose fixed header holds together; nullopt
// otherwise. Only what finding the headers needs is checked here.
struct HeaderSpan
{
    // first is taken from the file unchecked, and variableValue raises it to tablesEnd if it is
    // smaller. The other two satisfy tablesEnd <= dataOffset <= file length.
    qint64 first, tablesEnd, dataOffset;
};

// Finds the same offsets as fromBytes but gives no reasons: a file turned down here is read next
// with a fallback map, and fromBytes then says what is wrong with it.
std::optional<HeaderSpan> headerSpan(const std::uint8_t* data, qint64 length)
{
    if (length < 8 || (std::memcmp(data, "PSEQ", 4) != 0 && std::memcmp(data, "FSEQ", 4) != 0))
        return std::nullopt;
    const int major = data[7];
    if (major != 1 && major != 2)
        return std::nullopt;
    const qint64 headerBytes = major == 1 ? FseqFormat::V1HeaderBytes : FseqFormat::HeaderBytes;
    if (length < headerBytes)
        return std::nullopt;
    const int compression = major == 1 ? 0 : data[20] & 0x0f;
    // The block count has twelve bits: the upper four are the high half of byte 20, the rest is
    // byte 21. Bytes 0x11 and 0x2c give 1 << 8 | 44, that is 300 blocks, with compression type 1.
    const qint64 blockCount = compression == 0 ? 0 : (data[20] >> 4) << 8 | data[21];
    const qint64 rangeCount = major == 1 ? 0 : data[22];
    const qint64 tablesEnd = headerBytes + blockCount * 8 + rangeCount * 6;
    const qint64 dataOffset = LittleEndian::get16(data + 4);
    if (tablesEnd > length || dataOffset < tablesEnd || dataOffset > length)
        return std::nullopt;
    return HeaderSpan{LittleEndian::get16(data + 8), tablesEnd, dataOffset};
}

// Appends frames for `durationMs` of one picture, split where a frame would pass 65535 ms.
void appendRun(std::vector<Frame>& frames, const CubeBuffer& cube, qint64 durationMs)
{
    // 150000 ms becomes frames of 65535, 65535 and 18930 ms. A duration of 0 adds nothing.
    while (durationMs > 0) {
        const auto part = static_cast<std::uint16_t>(std::min<qint64>(durationMs, 65535));
        if (frames.size() == Sequence::MaxFrames)
            refuse(tr("it holds more than %1 different frames").arg(Sequence::MaxFrames));
        frames.push_back({cube, part});
        durationMs -= part;
    }
}

// Takes a file's steps as bytes in any pieces (from a decompressor or straight from the
// file), maps each through the channel map and joins equal neighbouring steps into frames.
class StepReader
{
public:
    // keep is the number of leading bytes of a step that the map can need; source gives the
    // position of each channel within them, or -1. The map is held by reference and must outlive
    // the reader. mapped_ takes its size from the member source_, declared before it, because the
    // parameter has been moved from by then.
    StepReader(qint64 channels, qint64 keep, std::vector<qint64> source, const ChannelMap::Map& map,
               int stepMs)
        : channels_(channels), keep_(keep), source_(std::move(source)), map_(map), stepMs_(stepMs),
          step_(static_cast<std::size_t>(keep)), mapped_(source_.size(), 0)
    {
    }

    void feed(const std::uint8_t* bytes, qint64 count)
    {
        // inStep_ carries the position across calls, so a piece may end anywhere in a step. With
        // 1000 channels and a keep of 600, bytes 0 to 599 are copied and the next 400 only
        // counted.
        while (count > 0) {
            qint64 take;
            if (inStep_ < keep_) {
                take = std::min(count, keep_ - inStep_);
                std::memcpy(step_.data() + inStep_, bytes, static_cast<std::size_t>(take));
            } else {
                take = std::min(count, channels_ - inStep_);
            }
            bytes += take;
            count -= take;
            inStep_ += take;
            if (inStep_ == channels_) {
                endStep();
                inStep_ = 0;
            }
        }
    }

    // Adds the last run, which no differing step has closed, and moves the frames out, so call it
    // once, after all the bytes. Bytes of an unfinished step would be lost; the size checks on
    // both reading paths rule that out.
    std::vector<Frame> finish()
    {
        appendRun(frames_, run_, runMs_);
        return std::move(frames_);
    }

private:
    void endStep()
    {
        // Channels below the map's start stay 0 from the constructor. A channel that the file's
        // sparse ranges leave out has source -1 and reads as 0.
        for (std::size_t c = static_cast<std::size_t>(map_.startChannel - 1); c < source_.size();
             ++c)
            mapped_[c] = source_[c] < 0 ? 0 : step_[static_cast<std::size_t>(source_[c])];
        CubeBuffer cube;
        map_.receive(mapped_.data(), mapped_.size(), cube.data());
        // A runMs_ of 0 means there is no run yet, so the blank initial run_ is not taken for a
        // picture. Steps A, A, B of 25 ms add A for 50 ms when B arrives and leave B running with
        // 25 ms.
        if (runMs_ > 0 && cube != run_) {
            appendRun(frames_, run_, runMs_);
            runMs_ = 0;
        }
        run_ = cube;
        runMs_ += stepMs_;
    }

    const qint64 channels_;
    const qint64 keep_;
    const std::vector<qint64> source_;
    const ChannelMap::Map& map_;
    const int stepMs_;
    std::vector<std::uint8_t> step_;
    std::vector<std::uint8_t> mapped_;
    qint64 inStep_ = 0;
    std::vector<Frame> frames_;
    CubeBuffer run_{};
    qint64 runMs_ = 0;
};

[[noreturn]] void refuseDamaged(qint64 block, const QString& why)
{
    refuse(tr("compression block %1 is damaged: %2").arg(block).arg(why));
}

// Decompresses one block in pieces, handing on no more than `expected` bytes: the header's
// sizes only bound the work, so a block that inflates beyond its frames stops there.
class BlockOutput
{
public:
    BlockOutput(StepReader& reader, qint64 block, qint64 expected)
        : reader_(reader), block_(block), expected_(expected)
    {
    }
    void deliver(const std::uint8_t* bytes, qint64 count)
    {
        // Checked before feeding, so surplus bytes do not reach the reader, where they would count
        // as steps of the next block.
        if (count > expected_ - produced_)
            refuse(tr("compression block %1 holds more than the %2 bytes of its frames")
                       .arg(block_)
                       .arg(expected_));
        produced_ += count;
        reader_.feed(bytes, count);
    }
    void checkComplete() const
    {
        // A short block would leave steps missing or the reader in mid-step, and the next block's
        // bytes would then land on the wrong channels.
        if (produced_ != expected_)
            refuse(tr("compression block %1 holds %2 bytes, but its frames take %3")
                       .arg(block_)
                       .arg(produced_)
                       .arg(expected_));
    }

private:
    StepReader& reader_;
    const qint64 block_;
    const qint64 expected_;
    qint64 produced_ = 0;
};

constexpr std::size_t ChunkBytes = 64 * 1024;
// Enough for any block the players write; a frame asking for more memory is refused.
constexpr int MaxZstdWindowLog = 25;

void inflateZstd(const std::uint8_t* in, qint64 size, qint64 block, BlockOutput& out)
{
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx)
        refuse(tr("there is not enough memory to decompress it"));
    ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, MaxZstdWindowLog);
    std::vector<std::uint8_t> chunk(ChunkBytes);
    ZSTD_inBuffer input{in, static_cast<std::size_t>(size), 0};
    std::size_t pending = 1;
    for (;;) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        pending = ZSTD_decompressStream(ctx.get(), &output, &input);
        if (ZSTD_isError(pending))
            refuseDamaged(block, QString::fromLatin1(ZSTD_getErrorName(pending)));
        out.deliver(chunk.data(), static_cast<qint64>(output.pos));
        if (input.pos == input.size && output.pos < output.size)
            break;
    }
    if (pending != 0)
        refuseDamaged(block, tr("it ends inside its compressed data"));
    out.checkComplete();
}

void inflateZlib(const std::uint8_t* in, qint64 size, qint64 block, BlockOutput& out)
{
    z_stream zs{};
    // zlib or gzip framing, whichever the block has.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        refuse(tr("there is not enough memory to decompress it"));
    // Set up only after inflateInit2 succeeded. From here each way out, including the exceptions
    // thrown by deliver and refuseDamaged, frees zlib's state.
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&zs, inflateEnd);
    std::vector<std::uint8_t> chunk(ChunkBytes);
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(size);
    for (;;) {
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        const int result = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could make no progress; whether the input ended
        // early is decided below by what is left in the buffers. A request for a preset
        // dictionary, Z_NEED_DICT, is refused here.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            refuseDamaged(block,
                          zs.msg ? QString::fromLatin1(zs.msg) : tr("zlib error %1").arg(result));
        out.deliver(chunk.data(), static_cast<qint64>(chunk.size() - zs.avail_out));
        if (result == Z_STREAM_END)
            break;
        // Input used up with room still in the chunk means that zlib has no more to give, yet the
        // stream has not ended. A full chunk gets another round instead, since output may still be
        // waiting.
        if (zs.avail_in == 0 && zs.avail_out > 0)
            refuseDamaged(block, tr("it ends inside its compressed data"));
    }
    if (zs.avail_in != 0)
        refuseDamaged(block, tr("%1 bytes follow its compressed data").arg(zs.avail_in));
    out.checkComplete();
}

// Checks the whole table before decompressing anything, then runs the blocks in order. The table
// gives sizes, not positions, so each block starts where the one before it ends, the first at
// dataOffset.
void readBlocks(const std::uint8_t* data, qint64 length, qint64 dataOffset, qint64 blockCount,
                qint64 steps, qint64 channels, int compression, qint64 headerBytes,
                StepReader& reader)
{
    using LittleEndian::get32;
    struct Block
    {
        qint64 number, firstStep, offset, bytes;
    };
    std::vector<Block> blocks;
    qint64 offset = dataOffset;
    for (qint64 b = 0; b < blockCount; ++b) {
        const std::uint8_t* at = data + headerBytes + b * 8;
        const qint64 firstStep = get32(at);
        const qint64 bytes = get32(at + 4);
        // Writers leave the table's unused entries empty.
        if (bytes == 0)
            continue;
        if (bytes > length - offset)
            refuse(tr("compression block %1 runs past the end of the file").arg(b + 1));
        // The first block must start at frame 0 and each later one beyond its predecessor, so the
        // blocks cover the steps without gaps and each holds at least one step.
        if (blocks.empty() ? firstStep != 0 : firstStep <= blocks.back().firstStep)
            refuse(tr("compression block %1 starts at frame %2, which does not follow the "
                      "block before")
                       .arg(b + 1)
                       .arg(firstStep));
        if (firstStep >= steps)
            refuse(tr("compression block %1 starts at frame %2, past the file's %3")
                       .arg(b + 1)
                       .arg(firstStep)
                       .arg(counted(steps, QStringLiteral("frame"), QStringLiteral("frames"))));
        blocks.push_back({b + 1, firstStep, offset, bytes});
        offset += bytes;
    }
    if (blocks.empty())
        refuse(tr("it is compressed but lists no compression blocks"));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        // A block's step count is not stored; it follows from the next block's start. Starts 0,
        // 2048 and 4096 in a file of 5000 steps give 2048, 2048 and 904 steps, and at 512 channels
        // the first block must yield 1048576 bytes.
        const qint64 endStep = i + 1 < blocks.size() ? blocks[i + 1].firstStep : steps;
        BlockOutput out(reader, b.number, (endStep - b.firstStep) * channels);
        if (compression == 1)
            inflateZstd(data + b.offset, b.bytes, b.number, out);
        else
            inflateZlib(data + b.offset, b.bytes, b.number, out);
    }
}

} // namespace

QString FseqFormat::description() const
{
    return tr("FSEQ sequence (xLights, FPP)");
}

// Exact timing needs a step that divides each duration, so this looks for the largest divisor of
// their gcd within MaxExactStepMs. Durations of 100 and 150 ms have the gcd 50, which is taken at
// once if the limit allows it; a prime gcd above the limit falls through to 1.
int FseqFormat::stepTimeMs(const Sequence& sequence)
{
    int common = 0;
    for (const Frame& f : sequence.frames())
        common = std::gcd(common, int{f.durationMs});
    for (int step = std::min(common, MaxExactStepMs); step > 1; --step)
        if (common % step == 0)
            return step;
    return 1;
}

std::optional<ChannelMap::Map> FseqFormat::storedMap(const std::uint8_t* data, std::size_t size)
{
    const std::optional<HeaderSpan> span = headerSpan(data, static_cast<qint64>(size));
    if (!span)
        return std::nullopt;
    const std::optional<QByteArray> text =
        variableValue(data, span->first, span->tablesEnd, span->dataOffset, MapCode);
    return text ? mapFromText(*text) : std::nullopt;
}

Sequence FseqFormat::fromBytes(const std::uint8_t* data, std::size_t size)
{
    return fromBytes(data, size, storedMap(data, size).value_or(ChannelMap::Map{}));
}

Sequence FseqFormat::parse(const std::uint8_t* data, std::size_t size) const
{
    // With mapFromFile set, the file's own map wins over the options; options_.map then serves
    // files that carry none or an unreadable one.
    if (options_.mapFromFile)
        if (const std::optional<ChannelMap::Map> stored = storedMap(data, size))
            return fromBytes(data, size, *stored);
    return fromBytes(data, size, options_.map);
}

// The order of the checks matters: lengths come before the bytes they cover, and zero counts are
// refused before they are used as divisors. The version decides the header size, and compression,
// blocks and ranges are read from version 2 headers only.
Sequence FseqFormat::fromBytes(const std::uint8_t* data, std::size_t size,
                               const ChannelMap::Map& map)
{
    using namespace LittleEndian;
    const auto length = static_cast<qint64>(size);
    // Until the version is known, the header of today's files is the one to name.
    if (length < 8)
        refuse(tr("the file is shorter than the %1-byte FSEQ header").arg(HeaderBytes));
    if (std::memcmp(data, "PSEQ", 4) != 0 && std::memcmp(data, "FSEQ", 4) != 0)
        refuse(tr("it does not start with \"PSEQ\""));
    const int minor = data[6];
    const int major = data[7];
    if (major != 1 && major != 2)
        refuse(tr("FSEQ version %1.%2 is not supported, only 1.x and 2.x").arg(major).arg(minor));
    const qint64 headerBytes = major == 1 ? V1HeaderBytes : HeaderBytes;
    if (length < headerBytes)
        refuse(tr("the file is shorter than the %1-byte FSEQ header").arg(headerBytes));
    const int compression = major == 1 ? 0 : data[20] & 0x0f;
    if (compression > 2)
        refuse(tr("it is compressed by an unknown method (type %1)").arg(compression));
    const qint64 blockCount = compression == 0 ? 0 : (data[20] >> 4) << 8 | data[21];
    const qint64 rangeCount = major == 1 ? 0 : data[22];
    const qint64 dataOffset = get16(data + 4);
    const qint64 channels = get32(data + 10);
    const qint64 steps = get32(data + 14);
    const int stepMs = data[18];
    if (channels == 0)
        refuse(tr("it has no channels"));
    if (steps == 0)
        refuse(tr("it holds no frames"));
    // With steps of 0 ms no run would gain any duration, and the result would have no frames.
    if (stepMs == 0)
        refuse(tr("its step time is 0 ms"));
    const qint64 tablesEnd = headerBytes + blockCount * 8 + rangeCount * 6;
    if (tablesEnd > length)
        refuse(tr("its block and range tables run past the end of the file"));
    if (dataOffset < tablesEnd || dataOffset > length)
        refuse(tr("its channel data offset %1 lies outside the space between header and end")
                   .arg(dataOffset));
    // A step of the file's channels decompressed in one piece would let a few bytes claim
    // gigabytes; the total is held to the same limit as the file itself.
    if (channels > MaxBytes / steps)
        refuse(tr("its %1 of %2 channels would take more than %3 MiB")
                   .arg(counted(steps, QStringLiteral("frame"), QStringLiteral("frames")))
                   .arg(channels)
                   .arg(MaxBytes >> 20));

    // Where each of the map's channels lies within a stored step, or -1 where the file
    // does not hold it.
    std::vector<std::pair<qint64, qint64>> ranges; // first channel (0-based), count
    if (rangeCount == 0) {
        ranges.push_back({0, channels});
    } else {
        qint64 sum = 0;
        for (qint64 r = 0; r < rangeCount; ++r) {
            const std::uint8_t* at = data + headerBytes + blockCount * 8 + r * 6;
            const qint64 first = static_cast<qint64>(get(at, 3));
            const qint64 count = static_cast<qint64>(get(at + 3, 3));
            if (count == 0)
                refuse(tr("its sparse range %1 holds no channels").arg(r + 1));
            ranges.push_back({first, count});
            sum += count;
        }
        // The header's channel count is the number of bytes a step stores, so the ranges must add
        // up to it exactly; otherwise the steps would be cut at the wrong places.
        if (sum != channels)
            refuse(tr("its sparse ranges hold %1 channels, but its header says %2")
                       .arg(sum)
                       .arg(channels));
    }
    const qint64 lastChannel = map.lastChannel();
    std::vector<qint64> source(static_cast<std::size_t>(lastChannel), -1);
    qint64 highest = 0;
    {
        // offset is where a range starts within a stored step. Ranges of 50 channels from 100 and
        // 50 from 300 store 100 bytes, and channel 310, counted from 0, lies at 50 + 10 = 60.
        // Where ranges overlap, the later one wins.
        qint64 offset = 0;
        for (const auto& [first, count] : ranges) {
            highest = std::max(highest, first + count);
            for (qint64 c = std::max<qint64>(first, map.startChannel - 1);
                 c < std::min(first + count, lastChannel); ++c)
                source[static_cast<std::size_t>(c)] = offset + (c - first);
            offset += count;
        }
    }
    if (highest < lastChannel)
        refuse(tr("it has %1 per frame, fewer than the %2 the channel map needs")
                   .arg(counted(highest, QStringLiteral("channel"), QStringLiteral("channels")))
                   .arg(lastChannel));
    // Only the front of a step up to the last channel the map reads is kept.
    qint64 keep = 0;
    for (qint64 s : source)
        keep = std::max(keep, s + 1);

    StepReader reader(channels, keep, std::move(source), map, stepMs);

    if (compression == 0) {
        // Divided rather than multiplied: two 32-bit counts can overflow 64 bits.
        const qint64 room = length - dataOffset;
        // A room of 1300 bytes at 512 channels holds two whole steps, so the message names frame
        // 3.
        if (room / channels < steps)
            refuse(tr("it claims %1 of %2 channels but ends inside frame %3")
                       .arg(counted(steps, QStringLiteral("frame"), QStringLiteral("frames")))
                       .arg(channels)
                       .arg(room / channels + 1));
        if (room > channels * steps)
            refuse(trailingBytesReason(room - channels * steps));
        reader.feed(data + dataOffset, channels * steps);
    } else {
        readBlocks(data, length, dataOffset, blockCount, steps, channels, compression, headerBytes,
                   reader);
    }
    Sequence sequence(reader.finish());
    // Bytes 8 and 9 give the offset of the first variable header in both versions. The song is
    // optional: a broken header or text leaves the path empty and the frames as they are.
    sequence.setSoundPath(mediaFile(data, get16(data + 8), tablesEnd, dataOffset));
    return sequence;
}

QByteArray FseqFormat::toBytes(const Sequence& sequence, std::uint64_t uniqueId)
{
    return toBytes(sequence, uniqueId, FseqOptions{.stepMs = ExactStep});
}

// The number of steps that start before a time t is t / stepMs rounded up, so a frame whose start
// and end give the same number is shown by none. At 50 ms, a frame from 60 to 90 ms gives 2 and 2
// and is dropped; one from 90 to 110 ms gives 2 and 3 and stays.
int FseqFormat::droppedFrames(const Sequence& sequence, int stepMs)
{
    if (stepMs == ExactStep)
        return 0;
    int dropped = 0;
    qint64 start = 0;
    for (const Frame& f : sequence.frames()) {
        const qint64 end = start + f.durationMs;
        // No step starts within [start, end).
        if ((end + stepMs - 1) / stepMs == (start + stepMs - 1) / stepMs)
            ++dropped;
        start = end;
    }
    return dropped;
}

QString FseqFormat::droppedFramesNote(const Sequence& sequence, int stepMs)
{
    const int dropped = droppedFrames(sequence, stepMs);
    if (dropped == 0)
        return {};
    return tr("%1 shorter than the %2 ms step %3 left out")
        .arg(counted(dropped, QStringLiteral("frame"), QStringLiteral("frames")))
        .arg(stepMs)
        .arg(dropped == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

// Variable headers and blocks are prepared before anything is written, because the fixed header
// holds their offsets and counts. A part step at the end counts as a whole one, so 130 ms at a 50
// ms step becomes three steps, which read back as 150 ms.
QByteArray FseqFormat::toBytes(const Sequence& sequence, std::uint64_t uniqueId,
                               const FseqOptions& options)
{
    using LittleEndian::put;
    const bool exact = options.stepMs == ExactStep;
    const int stepMs = exact ? stepTimeMs(sequence) : options.stepMs;
    if (!exact && (stepMs < MinStepMs || stepMs > MaxStepMs))
        refuse(tr("its step time of %1 ms lies outside %2-%3 ms")
                   .arg(stepMs)
                   .arg(MinStepMs)
                   .arg(MaxStepMs));
    const ChannelMap::Map& map = options.map;
    if (!map.valid())
        refuse(tr("the channel map is not valid"));
    // Channels below the map's start are stored in each step as well, since files written here
    // have no sparse ranges.
    const qint64 channels = map.lastChannel();
    // Every step whose start lies within the animation; each shows the frame it starts in.
    const qint64 steps = (sequence.totalMs() + stepMs - 1) / stepMs;
    QByteArray variables;
    // The song first, as xLights writes it: players start it with the sequence.
    if (!sequence.soundPath().isEmpty()) {
        const QByteArray media = sequence.soundPath().toUtf8();
        if (4 + media.size() + 1 > 0xffff)
            refuse(tr("its sound path takes %1 bytes, more than an FSEQ header holds")
                       .arg(media.size()));
        put(variables, static_cast<std::uint64_t>(4 + media.size() + 1), 2);
        variables.append("mf", 2);
        variables.append(media);
        variables.append('\0');
    }
    put(variables, 4 + sizeof Producer, 2);
    variables.append("sp", 2);
    variables.append(Producer, sizeof Producer);
    const QByteArray mapValue = mapText(map);
    put(variables, static_cast<std::uint64_t>(4 + mapValue.size() + 1), 2);
    variables.append(MapCode, 2);
    variables.append(mapValue);
    variables.append('\0');

    const qint64 raw = steps * channels;
    // The limit applies to the uncompressed steps even with zstd, since fromBytes refuses a file
    // whose steps times channels exceed MaxBytes.
    if (HeaderBytes + variables.size() + raw > MaxBytes) {
        const qint64 total = HeaderBytes + variables.size() + raw;
        const int longest = exact ? MaxExactStepMs : MaxStepMs;
        // At the longest step there is nothing left to gain from the durations.
        const QString remedy =
            stepMs == longest
                ? tr("at the longest step, %1 ms, it needs %2 frames; only a shorter animation "
                     "makes it smaller")
                      .arg(stepMs)
                      .arg(steps)
            : exact ? tr("at a step of %1 ms it needs %2 frames; durations that are all multiples "
                         "of a longer step, up to %3 ms, make it smaller")
                          .arg(stepMs)
                          .arg(steps)
                          .arg(longest)
                    : tr("at a step of %1 ms it needs %2 frames; a longer step, up to %3 ms, "
                         "makes it smaller")
                          .arg(stepMs)
                          .arg(steps)
                          .arg(longest);
        // The size is rounded up, so a file one byte over the limit is not reported as being
        // exactly as large as the limit.
        refuse(tr("the file would take %1 MiB, more than %2 MiB: %3")
                   .arg((total + (1 << 20) - 1) >> 20)
                   .arg(MaxBytes >> 20)
                   .arg(remedy));
    }

    // Which frame each step shows.
    std::vector<int> stepFrame;
    stepFrame.reserve(static_cast<std::size_t>(steps));
    {
        qint64 start = 0;
        int index = 0;
        for (const Frame& f : sequence.frames()) {
            const qint64 end = start + f.durationMs;
            // Take frames starting at 0, 30 and 45 ms, an end at 105 ms and a 50 ms step. The
            // first gets step 0, the second ends before the step at 50 and gets none, the third
            // gets the steps at 50 and 100. stepFrame becomes 0, 2, 2, one entry for each step.
            for (qint64 k = (start + stepMs - 1) / stepMs; k * stepMs < end; ++k)
                stepFrame.push_back(index);
            start = end;
            ++index;
        }
    }
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(channels), 0);
    // -1 matches no frame index, so the first step fills picture. After that the mapping is
    // repeated only when the frame changes.
    int pictureOf = -1;
    auto appendStep = [&](QByteArray& out, qint64 step) {
        const int f = stepFrame[static_cast<std::size_t>(step)];
        if (f != pictureOf) {
            map.send(sequence.frames()[static_cast<std::size_t>(f)].cube.data(), picture.data(),
                     picture.size());
            pictureOf = f;
        }
        out.append(reinterpret_cast<const char*>(picture.data()),
                   static_cast<qsizetype>(picture.size()));
    };

    // Blocks of about a megabyte, at most 255 of them, so the players can seek.
    std::vector<QByteArray> blocks;
    std::vector<qint64> blockStarts;
    if (options.zstd) {
        // At 512 channels a block holds 2048 steps. With 1000000 steps that would be 489 blocks,
        // so the block grows to (1000000 + 254) / 255 = 3922 steps, which makes 255 blocks. Beyond
        // 1 << 20 channels the quotient is 0, and a block takes one step.
        qint64 perBlock = std::max<qint64>(1, (qint64{1} << 20) / channels);
        if ((steps + perBlock - 1) / perBlock > 255)
            perBlock = (steps + 254) / 255;
        std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
        if (!ctx)
            refuse(tr("there is not enough memory to compress it"));
        for (qint64 first = 0; first < steps; first += perBlock) {
            QByteArray plain;
            plain.reserve(perBlock * channels);
            for (qint64 k = first; k < std::min(steps, first + perBlock); ++k)
                appendStep(plain, k);
            QByteArray packed(static_cast<qsizetype>(ZSTD_compressBound(plain.size())), '\0');
            // Each call produces a complete zstd frame that needs nothing from the blocks before
            // it, so a block can be decompressed alone.
            const std::size_t n =
                ZSTD_compressCCtx(ctx.get(), packed.data(), packed.size(), plain.constData(),
                                  static_cast<std::size_t>(plain.size()), 3);
            if (ZSTD_isError(n))
                refuse(
                    tr("compressing it failed: %1").arg(QString::fromLatin1(ZSTD_getErrorName(n))));
            packed.truncate(static_cast<qsizetype>(n));
            blocks.push_back(packed);
            blockStarts.push_back(first);
        }
    }

    const qint64 tables = HeaderBytes + static_cast<qint64>(blocks.size()) * 8;
    // Channel data starts on a 4-byte boundary, as the players' own writers keep it.
    const qint64 dataOffset = (tables + variables.size() + 3) / 4 * 4;
    // Both offsets in the header take 16 bits. A sound path can pass its own length check and
    // still push the sum beyond that, together with the block table and the other variable
    // headers.
    if (dataOffset > 0xffff)
        refuse(tr("its header would not fit the format"));
    QByteArray out;
    out.reserve(options.zstd ? dataOffset : dataOffset + raw);
    // The fields up to the unique id add up to 32 bytes and must keep this order: the reader finds
    // them by position, such as the step time at byte 18 and the compression at byte 20.
    out.append("PSEQ", 4);
    put(out, static_cast<std::uint64_t>(dataOffset), 2);
    out.append(char(0));                             // minor version
    out.append(char(2));                             // major version
    put(out, static_cast<std::uint64_t>(tables), 2); // the first variable header
    put(out, static_cast<std::uint64_t>(channels), 4);
    put(out, static_cast<std::uint64_t>(steps), 4);
    out.append(static_cast<char>(stepMs));
    out.append(char(0));                          // flags
    out.append(char(options.zstd ? 1 : 0));       // compression
    // At most 255, so one byte is enough and the upper four bits of the compression byte, which
    // would extend the count, stay 0.
    out.append(static_cast<char>(blocks.size())); // compression blocks
    out.append(char(0));                          // sparse ranges
    out.append(char(0));                          // reserved
    put(out, uniqueId, 8);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        put(out, static_cast<std::uint64_t>(blockStarts[b]), 4);
        put(out, static_cast<std::uint64_t>(blocks[b].size()), 4);
    }
    out.append(variables);
    // At most three zero bytes, too few for variableValue to see another header in them.
    out.append(QByteArray(dataOffset - out.size(), '\0'));
    if (options.zstd) {
        for (const QByteArray& b : blocks)
            out.append(b);
    } else {
        for (qint64 k = 0; k < steps; ++k)
            appendStep(out, k);
    }
    return out;
}

QByteArray FseqFormat::encode(const Sequence& sequence) const
{
    // The time in microseconds serves as the unique id, so encoding the same sequence at another
    // time gives different bytes; toBytes takes the id as an argument and does not read the clock.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return toBytes(sequence,
                   static_cast<std::uint64_t>(
                       std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                   options_);
}
