/*
 * Reads and writes animations in a binary format whose version depends on what the animation
 * carries. Both ways of reading go through parseAll, which checks the header and hands the rest
 * either straight to parseFrames or, for tagged files, to parseSections, which passes its frame
 * section to parseFrames too. When writing, toBytes picks the version: encodeFrames builds the two
 * plain layouts, encodeTagged the sectioned one. Input that breaks a rule leaves through refuse as
 * an exception, so a caller gets a complete result or none.
 */
#include "LedseqFormat.h"

#include "FormatReasons.h"
#include "LittleEndian.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Four characters without a terminating zero, so sizeof Magic is exactly the number of bytes
// compared and written.
constexpr char Magic[4] = {'V', 'L', 'S', 'Q'};
constexpr std::uint16_t Version = 1;
constexpr std::uint16_t VersionWithSound = 2;
constexpr std::uint16_t VersionTagged = 3;

QString tr(const char* text)
{
    return QCoreApplication::translate("LedseqFormat", text);
}

// Marked noreturn because the checks below rely on it: the code after a failed check would
// otherwise run on with the bad value.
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
    Extras extras;
    Sequence sequence(parseAll(data, size, &extras));
    sequence.setSoundPath(extras.sound);
    sequence.setBeatGrid(std::move(extras.beatGrid));
    sequence.setMarkers(std::move(extras.markers));
    return sequence;
}

// Without Extras the sound, beats and markers are still checked, so a fault in one of them refuses
// the strip as well; they are just not kept.
std::vector<Frame> LedseqFormat::framesFromBytes(const std::uint8_t* data, std::size_t size)
{
    return parseAll(data, size, nullptr);
}

namespace {

// UTF-8 that gives the same bytes when written again (which also rules out overlong forms)
// and holds no zero byte; `what` names the field in the reason.
QString utf8Text(const std::uint8_t* at, qint64 bytes, const QString& what)
{
    const auto* text = reinterpret_cast<const char*>(at);
    if (std::memchr(text, 0, static_cast<std::size_t>(bytes)) != nullptr)
        refuse(tr("%1 holds a zero byte").arg(what));
    const QByteArrayView raw(text, bytes);
    // Stateless makes a character cut off at the end an error instead of something kept for a next
    // call. ConvertInitialBom keeps a leading byte order mark in the text; dropped, it would make
    // the comparison with the raw bytes fail.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8(raw);
    if (utf8.hasError() || decoded.toUtf8() != raw)
        refuse(tr("%1 is not valid UTF-8").arg(what));
    return decoded;
}

// A tag as a reason can show it: its letters, or its bytes in hex when they are not letters.
QString tagName(const std::uint8_t* tag)
{
    // One byte outside printable ASCII puts the whole tag in hex: the bytes 01 41 42 43 show as
    // 0x01414243.
    for (int i = 0; i < 4; ++i)
        if (tag[i] < 0x20 || tag[i] > 0x7e)
            return QStringLiteral("0x") +
                   QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(tag), 4).toHex());
    return QStringLiteral("\"%1\"").arg(QString::fromLatin1(reinterpret_cast<const char*>(tag), 4));
}

constexpr char SongTag[4] = {'S', 'O', 'N', 'G'};
constexpr char BeatTag[4] = {'B', 'E', 'A', 'T'};
constexpr char MarkTag[4] = {'M', 'A', 'R', 'K'};
constexpr char FramesTag[4] = {'F', 'R', 'M', 'S'};

} // namespace

std::vector<Frame> LedseqFormat::parseAll(const std::uint8_t* data, std::size_t size,
                                          Extras* extras)
{
    using namespace LittleEndian;
    // Signed from here on, so that lengths and offsets can be subtracted and compared without
    // wrapping round.
    const auto length = static_cast<qint64>(size);
    // The fixed header fields are read below without further length checks, so this one must stay
    // first.
    if (length < HeaderBytes)
        refuse(tr("the file is shorter than the %1-byte header").arg(HeaderBytes));
    if (std::memcmp(data, Magic, sizeof Magic) != 0)
        refuse(tr("it does not start with \"VLSQ\""));
    const auto version = get16(data + 4);
    if (version != Version && version != VersionWithSound && version != VersionTagged)
        refuse(tr("version %1 is not supported").arg(version));
    if (get16(data + 6) != 0)
        refuse(tr("the reserved header field is not 0"));
    const std::uint32_t count = get32(data + 8);
    if (count == 0)
        refuse(tr("it holds no frames"));
    if (count > Sequence::MaxFrames)
        refuse(tr("it claims %1 frames, more than %2").arg(count).arg(Sequence::MaxFrames));
    // The header's count goes along because the frame section has no count of its own; its length
    // has to match this one.
    if (version == VersionTagged) {
        std::vector<Frame> frames;
        parseSections(data + HeaderBytes, length - HeaderBytes, count, frames, extras);
        return frames;
    }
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
        const QString decoded = utf8Text(data + HeaderBytes + 2, pathBytes, tr("its sound path"));
        if (extras)
            extras->sound = decoded;
        // With a path of 9 bytes the frames start at 12 + 2 + 9 = 23.
        framesStart += 2 + pathBytes;
    }
    return parseFrames(data + framesStart, length - framesStart, count);
}

std::vector<Frame> LedseqFormat::parseFrames(const std::uint8_t* data, qint64 length,
                                             std::uint32_t count)
{
    // Checked before the vector is allocated, so a false count costs no memory. For 3 frames 1542
    // bytes are expected; with only 1000 there, 1000 / 514 + 1 names frame 2 as the one cut short.
    const qint64 expected = RecordBytes * count;
    if (length < expected)
        refuse(tr("it claims %1 but ends inside frame %2")
                   .arg(counted(count, QStringLiteral("frame"), QStringLiteral("frames")))
                   .arg(length / RecordBytes + 1));
    if (length > expected)
        refuse(trailingBytesReason(length - expected));

    std::vector<Frame> frames(count);
    const std::uint8_t* record = data;
    for (std::uint32_t i = 0; i < count; ++i, record += RecordBytes) {
        frames[i].durationMs = LittleEndian::get16(record);
        // The 16-bit field cannot exceed 65535, so 0 is the one duration left to refuse.
        if (frames[i].durationMs == 0)
            refuse(tr("frame %1 has a duration of 0 ms").arg(i + 1));
        std::copy_n(record + 2, CubeBytes, frames[i].cube.begin());
    }
    return frames;
}

// Walks the sections in file order, whatever that is. `at` counts from the end of the file header,
// and each turn moves it on by at least the 8 bytes of a section header, so empty sections cannot
// stall the loop.
void LedseqFormat::parseSections(const std::uint8_t* data, qint64 length, std::uint32_t count,
                                 std::vector<Frame>& frames, Extras* extras)
{
    using namespace LittleEndian;
    bool seen[4] = {};
    // The position in this list is the section's kind in the branches below: 0 song, 1 beats, 2
    // markers, 3 frames. It also indexes `seen`, so a new tag needs both arrays and the limit of 4
    // changed.
    const char* const known[4] = {SongTag, BeatTag, MarkTag, FramesTag};
    qint64 at = 0;
    while (at < length) {
        if (length - at < SectionHeaderBytes)
            refuse(tr("a section header at byte %1 is cut short").arg(HeaderBytes + at));
        const std::uint8_t* tag = data + at;
        const qint64 bodyBytes = get32(data + at + 4);
        at += SectionHeaderBytes;
        // Compared with what is left rather than by adding to `at`; the header check above keeps
        // that remainder from being negative.
        if (bodyBytes > length - at)
            refuse(tr("section %1 of %2 bytes runs past the end of the file")
                       .arg(tagName(tag))
                       .arg(bodyBytes));
        const std::uint8_t* body = data + at;
        // Moved on before the body is looked at, so that skipping an unknown section also lands on
        // the next header.
        at += bodyBytes;
        int kind = 0;
        while (kind < 4 && std::memcmp(tag, known[kind], 4) != 0)
            ++kind;
        // Comes before the duplicate check, so unknown sections may also repeat.
        if (kind == 4)
            continue; // a later version's section
        if (seen[kind])
            refuse(tr("section %1 appears twice").arg(tagName(tag)));
        seen[kind] = true;
        const QString name = tagName(tag);
        if (kind == 3) {
            frames = parseFrames(body, bodyBytes, count);
        } else if (kind == 0) {
            if (bodyBytes == 0 || bodyBytes > MaxSoundPathBytes)
                refuse(tr("its sound path of %1 bytes is not 1 to %2 bytes long")
                           .arg(bodyBytes)
                           .arg(MaxSoundPathBytes));
            const QString sound = utf8Text(body, bodyBytes, tr("its sound path"));
            if (extras)
                extras->sound = sound;
        } else if (kind == 1) {
            if (bodyBytes < 4)
                refuse(tr("section %1 is shorter than its count").arg(name));
            const std::uint32_t beats = get32(body);
            if (beats == 0 || beats > MaxBeats)
                refuse(tr("its beat grid holds %1 beats, not 1 to %2").arg(beats).arg(MaxBeats));
            // The length must fit the count exactly before any beat is read: 3 beats take 4 + 24 =
            // 28 bytes.
            if (bodyBytes != 4 + 8 * qint64{beats})
                refuse(tr("section %1 of %2 bytes does not hold %3 beats")
                           .arg(name)
                           .arg(bodyBytes)
                           .arg(beats));
            std::vector<double> grid(beats);
            std::uint64_t last = 0;
            for (std::uint32_t i = 0; i < beats; ++i) {
                const std::uint64_t us = get(body + 4 + 8 * i, 8);
                // The first beat may lie at 0, which is why it is not compared with `last`. Equal
                // times are refused too.
                if (us > static_cast<std::uint64_t>(MaxTimeMs) * 1000 || (i > 0 && us <= last))
                    refuse(tr("beat %1 of its beat grid is out of order or past the longest "
                              "animation")
                               .arg(i + 1));
                // The file's whole microseconds become fractional milliseconds in memory: 1234567
                // turns into 1234.567.
                grid[i] = static_cast<double>(us) / 1000.0;
                last = us;
            }
            if (extras)
                extras->beatGrid = std::move(grid);
        } else {
            if (bodyBytes < 4)
                refuse(tr("section %1 is shorter than its count").arg(name));
            const std::uint32_t n = get32(body);
            if (n == 0 || n > MaxMarkers)
                refuse(tr("it holds %1 markers, not 1 to %2").arg(n).arg(MaxMarkers));
            std::vector<Marker> markers;
            markers.reserve(n);
            qint64 pos = 4;
            for (std::uint32_t i = 0; i < n; ++i) {
                // 10 bytes are the marker's fixed part, its 64-bit time and the 16-bit length of
                // its name.
                if (bodyBytes - pos < 10)
                    refuse(tr("marker %1 runs past the end of its section").arg(i + 1));
                const std::uint64_t ms = get(body + pos, 8);
                const qint64 nameBytes = get16(body + pos + 8);
                pos += 10;
                // The upper limit is tested first, on the unsigned value, so a huge time is
                // refused before the cast could turn it negative.
                if (ms > static_cast<std::uint64_t>(MaxTimeMs) ||
                    (i > 0 && static_cast<std::int64_t>(ms) <= markers.back().atMs))
                    refuse(
                        tr("marker %1 is out of order or past the longest animation").arg(i + 1));
                if (nameBytes == 0 || nameBytes > MaxMarkerNameBytes)
                    refuse(tr("the name of marker %1 is not 1 to %2 bytes long")
                               .arg(i + 1)
                               .arg(MaxMarkerNameBytes));
                if (bodyBytes - pos < nameBytes)
                    refuse(tr("marker %1 runs past the end of its section").arg(i + 1));
                markers.push_back(
                    {static_cast<std::int64_t>(ms),
                     utf8Text(body + pos, nameBytes, tr("the name of marker %1").arg(i + 1))});
                pos += nameBytes;
            }
            // The names vary in length, so only after the last marker can it be told whether the
            // body was used up exactly.
            if (pos != bodyBytes)
                refuse(tr("section %1 has %2 bytes after its last marker")
                           .arg(name)
                           .arg(bodyBytes - pos));
            if (extras)
                extras->markers = std::move(markers);
        }
    }
    // Without this a file lacking the section would come back as an empty list of frames despite
    // its header's count.
    if (!seen[3])
        refuse(tr("it has no \"FRMS\" section with the frames"));
}

// Picks the plainest layout that holds everything: frames alone, frames with a sound path, or
// sections as soon as there is a beat grid or a marker.
QByteArray LedseqFormat::toBytes(const Sequence& sequence)
{
    const bool tagged = !sequence.beatGrid().empty() || !sequence.markers().empty();
    if (sequence.soundPath().isEmpty() && !tagged)
        return toBytes(sequence.frames());
    // The limit counts UTF-8 bytes, not characters, so a path with umlauts reaches it sooner. It
    // is checked here for both layouts that carry a path; the encoders do not check it again.
    const QByteArray path = sequence.soundPath().toUtf8();
    if (path.size() > MaxSoundPathBytes)
        refuse(tr("its sound path takes %1 bytes, more than %2")
                   .arg(path.size())
                   .arg(MaxSoundPathBytes));
    if (tagged)
        return encodeTagged(sequence, path);
    const auto& frames = sequence.frames();
    // The return type has to be spelled out: without it the lambda would return a copy, and the
    // reference passed on would point to a frame already gone.
    return encodeFrames(
        frames.size(), [&](std::size_t i) -> const Frame& { return frames[i]; }, path);
}

// An absolute sound path is made relative to the target file on a copy, so the caller's sequence
// keeps its own path. Empty and relative paths are written as they are.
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

// An empty path selects version 1 and leaves out the length field, since a reader refuses a path
// of length 0. The count is written unchecked, so keeping it in range is up to the caller.
QByteArray LedseqFormat::encodeFrames(std::size_t count,
                                      const std::function<const Frame&(std::size_t)>& frameAt,
                                      const QByteArray& soundPath)
{
    QByteArray out;
    const qint64 soundBytes = soundPath.isEmpty() ? 0 : 2 + soundPath.size();
    // Two frames with a 9-byte path reserve 12 + 11 + 1028 = 1051 bytes, the exact size of the
    // result.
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

QByteArray LedseqFormat::encodeTagged(const Sequence& sequence, const QByteArray& soundPath)
{
    using LittleEndian::put;
    const auto& grid = sequence.beatGrid();
    const auto& markers = sequence.markers();
    // The same limits parseSections applies, so that no file is written which could not be read
    // back.
    if (grid.size() > MaxBeats)
        refuse(tr("its beat grid holds %1 beats, more than %2").arg(grid.size()).arg(MaxBeats));
    if (markers.size() > MaxMarkers)
        refuse(tr("it holds %1 markers, more than %2").arg(markers.size()).arg(MaxMarkers));
    QByteArray out;
    out.append(Magic, sizeof Magic);
    put(out, VersionTagged, 2);
    put(out, 0, 2);
    put(out, static_cast<std::uint32_t>(sequence.count()), 4);
    // Takes a finished body, because the length stands in front of it.
    const auto section = [&out](const char* tag, const QByteArray& body) {
        out.append(tag, 4);
        put(out, static_cast<std::uint64_t>(body.size()), 4);
        out.append(body);
    };
    if (!soundPath.isEmpty())
        section(SongTag, soundPath);
    if (!grid.empty()) {
        // In whole microseconds, each later than the one before, as a reader demands.
        std::vector<std::uint64_t> times;
        times.reserve(grid.size());
        for (const double ms : grid) {
            const auto us = static_cast<std::uint64_t>(
                std::llround(std::clamp(ms, 0.0, static_cast<double>(MaxTimeMs)) * 1000.0));
            // Beats that round to the same microsecond collapse into one: 10.0001 and 10.0003 ms
            // both give 10000, and the second is dropped. A beat earlier than the last one kept is
            // dropped as well.
            if (times.empty() || us > times.back())
                times.push_back(us);
        }
        QByteArray body;
        // The count of the times kept, which may be smaller than the grid's; with the grid's own
        // size the reader would find the length wrong.
        put(body, times.size(), 4);
        for (const std::uint64_t us : times)
            put(body, us, 8);
        section(BeatTag, body);
    }
    if (!markers.empty()) {
        QByteArray body;
        put(body, markers.size(), 4);
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const Marker& m = markers[i];
            // Unlike beats, markers are not adjusted: a time out of order or range stops the
            // writing, as dropping a marker would lose its name.
            if (m.atMs < 0 || m.atMs > MaxTimeMs || (i > 0 && m.atMs <= markers[i - 1].atMs))
                refuse(tr("marker %1 is out of order or past the longest animation").arg(i + 1));
            if (m.name.isEmpty())
                refuse(tr("marker %1 has no name").arg(i + 1));
            const QByteArray name = m.name.toUtf8();
            if (name.size() > MaxMarkerNameBytes)
                refuse(tr("the name of a marker takes %1 bytes, more than %2")
                           .arg(name.size())
                           .arg(MaxMarkerNameBytes));
            put(body, static_cast<std::uint64_t>(m.atMs), 8);
            put(body, static_cast<std::uint64_t>(name.size()), 2);
            body.append(name);
        }
        section(MarkTag, body);
    }
    // The frames straight into the file's bytes: they may take 50 MB.
    const auto& frames = sequence.frames();
    // Known before the first frame is written, since each record has a fixed size, so the length
    // can go in front. At the most, 100000 frames make 51400000 bytes, well within the 32-bit
    // field.
    const qint64 framesBytes = RecordBytes * static_cast<qint64>(frames.size());
    out.reserve(out.size() + SectionHeaderBytes + framesBytes);
    out.append(FramesTag, 4);
    put(out, static_cast<std::uint64_t>(framesBytes), 4);
    for (const Frame& f : frames) {
        put(out, f.durationMs, 2);
        out.append(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
    }
    return out;
}
