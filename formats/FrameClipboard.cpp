/*
 * Turns animation frames into clipboard data and back, in a binary and a text form. Writing goes
 * through put, which stores both forms on one mime object. Reading goes through take, which uses
 * the binary form when it is present and otherwise has fromText split the text into lines, each
 * checked by parseLine. Bad clipboard data ends in a SequenceFormatError thrown by refuse, while a
 * wrong number of frames from the caller is a std::invalid_argument. No state is kept between
 * calls.
 */
#include "FrameClipboard.h"

#include "LedseqFormat.h"

#include <QCoreApplication>
#include <QMimeData>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace FrameClipboard {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FrameClipboard", text);
}

[[noreturn]] void refuse(const QString& reason)
{
    throw SequenceFormatError(reason);
}

void checkCount(const std::vector<Frame>& frames)
{
    if (frames.empty() || frames.size() > static_cast<std::size_t>(MaxFrames))
        throw std::invalid_argument("frames for the clipboard: none or too many");
}

// Carriage return counts as space here, which is how CRLF line ends are accepted: lines are split
// at the line feed alone.
bool isTrailingSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// One line without its end. `line` counts from 1 for the reasons.
Frame parseLine(const std::uint8_t* text, std::size_t size, qint64 line)
{
    std::size_t pos = 0;
    std::uint32_t duration = 0;
    // Reads at most six digits, one more than 65535 needs, so the number stays below 1000000 and
    // cannot overflow however many digits follow. A sixth digit makes pos > 5 and is refused
    // below. Leading zeros count too: 00040 is 40, but 000040 is refused.
    while (pos < size && pos < 6 && text[pos] >= '0' && text[pos] <= '9')
        duration = duration * 10 + (text[pos++] - '0');
    if (pos == 0)
        refuse(tr("line %1 does not start with a duration in ms").arg(line));
    if (pos > 5 || duration == 0 || duration > 65535)
        refuse(tr("line %1: the duration is not within 1 to 65535 ms").arg(line));
    if (pos == size || text[pos] != ' ')
        refuse(tr("line %1 has no single space after the duration").arg(line));
    ++pos;
    const std::size_t digits = size - pos;
    if (digits != static_cast<std::size_t>(CubeBytes))
        refuse(tr("line %1 has %2 characters after the duration instead of %3 digits")
                   .arg(line)
                   .arg(digits)
                   .arg(CubeBytes));
    CubeBuffer cube;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint8_t c = text[pos + i];
        if (c != '0' && c != '1')
            refuse(tr("line %1: LED %2 is neither 0 nor 1").arg(line).arg(i + 1));
        cube[i] = c == '1' ? 1 : 0;
    }
    return Frame{cube, static_cast<std::uint16_t>(duration)};
}

// frameAt is asked once for each index, in ascending order, and returns a reference, so a
// selection is written straight from its sequence without copying the cubes.
QByteArray textOf(std::size_t count, const std::function<const Frame&(std::size_t)>& frameAt)
{
    // Written in place: appending 50 MB a character at a time costs seconds.
    QByteArray out(static_cast<qsizetype>(count) * (MaxLineBytes - 1), Qt::Uninitialized);
    char* p = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        const Frame& f = frameAt(i);
        const QByteArray duration = QByteArray::number(f.durationMs);
        p = std::copy(duration.begin(), duration.end(), p);
        *p++ = ' ';
        const CubeBuffer& cube = f.cube;
        for (auto led : cube)
            *p++ = led != 0 ? '1' : '0';
        *p++ = '\n';
    }
    // The buffer was sized for five-digit durations, 519 bytes a line. A 40 ms frame takes 516, so
    // the unwritten rest is cut off.
    out.truncate(p - out.data());
    return out;
}

} // namespace

QByteArray toLedseq(const std::vector<Frame>& frames)
{
    checkCount(frames);
    return LedseqFormat::toBytes(frames);
}

QByteArray toText(const std::vector<Frame>& frames)
{
    checkCount(frames);
    return textOf(frames.size(), [&](std::size_t i) -> const Frame& { return frames[i]; });
}
std::vector<Frame> fromLedseq(const std::uint8_t* data, std::size_t size)
{
    try {
        return LedseqFormat::framesFromBytes(data, size);
    } catch (const SequenceFormatError& e) {
        refuse(tr("the frames are damaged: %1").arg(e.reason()));
    }
}

std::vector<Frame> fromText(const std::uint8_t* data, std::size_t size)
{
    if (static_cast<qint64>(size) > MaxTextBytes)
        refuse(tr("the text is longer than %1 frames can be").arg(MaxFrames));
    // Empty lines at the end are what editors and terminals leave; they carry nothing.
    std::size_t end = size;
    while (end > 0 && (data[end - 1] == '\n' || isTrailingSpace(data[end - 1])))
        --end;
    if (end == 0)
        refuse(tr("the text holds no frames"));

    // A valid line takes at least a digit, a space and 512 digits, which bounds the count.
    std::vector<Frame> frames;
    frames.reserve(std::min<std::size_t>(end / (2 + CubeBytes) + 1, MaxFrames));
    std::size_t start = 0;
    qint64 line = 0;
    // An empty line between frames is not skipped: it reaches parseLine with length 0 and is
    // refused for its missing duration.
    while (start < end) {
        ++line;
        if (line > MaxFrames)
            refuse(tr("the text holds more than %1 frames").arg(MaxFrames));
        std::size_t stop = start;
        while (stop < end && data[stop] != '\n')
            ++stop;
        std::size_t length = stop - start;
        // Editors and mail programs leave spaces, tabs or a carriage return behind a line.
        while (length > 0 && isTrailingSpace(data[start + length - 1]))
            --length;
        frames.push_back(parseLine(data + start, length, line));
        // Steps over the line feed. On the last line stop equals end, so start passes end and the
        // loop finishes.
        start = stop + 1;
    }
    return frames;
}

void put(QMimeData& mime, const std::vector<Frame>& frames)
{
    mime.setData(QString::fromLatin1(MimeType), toLedseq(frames));
    // The text is ASCII, so its bytes serve as they are; setText would first widen 50 MB.
    mime.setData(QStringLiteral("text/plain"), toText(frames));
}

void put(QMimeData& mime, const Sequence& sequence, const std::vector<int>& selection)
{
    if (selection.empty())
        throw std::invalid_argument("frames for the clipboard: none");
    const auto frameAt = [&](std::size_t i) -> const Frame& {
        return sequence.frame(selection[i]);
    };
    mime.setData(QString::fromLatin1(MimeType), LedseqFormat::toBytes(selection.size(), frameAt));
    mime.setData(QStringLiteral("text/plain"), textOf(selection.size(), frameAt));
}

std::vector<Frame> take(const QMimeData& mime)
{
    const QString ours = QString::fromLatin1(MimeType);
    // Once the program's own form is present it alone decides: if it is damaged, the exception
    // goes to the caller and the text is not tried.
    if (mime.hasFormat(ours)) {
        const QByteArray bytes = mime.data(ours);
        return fromLedseq(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
    }
    if (mime.hasText()) {
        const QString text = mime.text();
        if (text.size() > MaxTextBytes)
            refuse(tr("the text is longer than %1 frames can be").arg(MaxFrames));
        // The limit above counts UTF-16 units; fromText applies it again to the UTF-8 bytes, of
        // which non-ASCII text has more.
        const QByteArray bytes = text.toUtf8();
        return fromText(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()));
    }
    refuse(tr("the clipboard holds neither frames nor text"));
}

} // namespace FrameClipboard
