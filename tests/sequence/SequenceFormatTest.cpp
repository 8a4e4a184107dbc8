/*
 * Checks the animation file formats byte for byte: what each writer puts on disk, what each reader
 * gives back, and the exact message with which a bad file or an impossible write is refused. Small
 * helpers build files by hand from the layout, so a mistake shared by a writer and its reader
 * cannot cancel out. Most tests are tables of cases run through one loop, with files in a
 * temporary folder that belongs to the test. Formats are mostly reached through the
 * `SequenceFormats` registry by short name or file extension, and errors are compared as text
 * after `errorOf` has caught them. The later helpers build the tagged sections of version 3 in the
 * same way.
 */
#include "CHeaderFormat.h"
#include "Converter.h"
#include "FseqFormat.h"
#include "LedseqFormat.h"
#include "SequenceFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// GoogleTest makes a new object of this class for each test, so each test starts with its own
// empty folder and may reuse simple names such as "a.ledseq". The folder is removed when the
// object is destroyed.
class SequenceFormatTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // Static, so that the lambdas without a capture in the table of system errors can call it as
    // well as the test bodies.
    static const SequenceFormat& format(const char* name)
    {
        const SequenceFormat* f = SequenceFormats::byShortName(QLatin1String(name));
        EXPECT_NE(f, nullptr) << name;
        return *f;
    }
};

// Appends the lowest `bytes` bytes of the value, least significant first: put(out, 300, 2) appends
// 0x2c and then 0x01. Higher bytes are dropped without notice, so the width has to fit the value.
void put(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>(value >> (8 * i)));
}

// Twelve bytes: magic, version, a reserved field of 0 and the frame count. The count comes first
// among the arguments although the version comes first in the file, so ledseqHeader(2, 1) is two
// frames in version 1. Exactly four characters are taken from `magic`.
QByteArray ledseqHeader(std::uint32_t count, std::uint16_t version = 1, const char* magic = "VLSQ")
{
    QByteArray out(magic, 4);
    put(out, version, 2);
    put(out, 0, 2);
    put(out, count, 4);
    return out;
}

// Version 2's sound field: the length (the path's own unless told) and the path.
QByteArray soundField(const QByteArray& path, int length = -1)
{
    QByteArray out;
    // A told length does not change the path that follows, which is how files that lie about it
    // are made: soundField("song.ogg", 9) claims one byte more than the eight it appends.
    put(out, static_cast<std::uint64_t>(length < 0 ? path.size() : length), 2);
    return out + path;
}

// One frame as versions 1 and 2 store it: the two-byte duration and then one byte per LED, 514
// bytes in all. A duration of 0 can be built here because the reader's refusal of it is tested
// too.
QByteArray ledseqRecord(std::uint16_t durationMs, char led = 0)
{
    QByteArray out;
    put(out, durationMs, 2);
    return out + QByteArray(CubeBytes, led);
}

// The defaults describe a valid header for a single uncompressed frame, so a test names just the
// fields it wants different. Designated initializers must follow the order of declaration, so
// moving a member here breaks the tests that set several.
struct FseqHeader
{
    const char* magic = "PSEQ";
    int major = 2;
    int compression = 0;
    int sparseRanges = 0;
    std::uint32_t channels = CubeBytes;
    std::uint32_t frames = 1;
    int stepMs = 50;
    // Has to be 32 or more, as fseqHeader() fills the space between the fixed header and this
    // offset with zero bytes. The case with an offset of 16 therefore patches bytes 4 and 5 of a
    // finished header instead.
    int dataOffset = 32;
};

// Written field by field from the published layout, independently of the writer.
QByteArray fseqHeader(const FseqHeader& h)
{
    // The order of the appends is the layout, so an insertion shifts all that follows. The major
    // version lands in byte 7, the channel count in bytes 10 to 13, the frame count in 14 to 17,
    // the step in byte 18, the compression in 20 and the number of sparse ranges in 22.
    QByteArray out(h.magic, 4);
    put(out, static_cast<std::uint64_t>(h.dataOffset), 2);
    out.append(char(0));
    out.append(static_cast<char>(h.major));
    // The variable headers start right behind the fixed 32 bytes, even when there are none and the
    // data starts there too.
    put(out, 32, 2);
    put(out, h.channels, 4);
    put(out, h.frames, 4);
    out.append(static_cast<char>(h.stepMs));
    out.append(char(0));
    out.append(static_cast<char>(h.compression));
    out.append(char(0));
    out.append(static_cast<char>(h.sparseRanges));
    out.append(char(0));
    // These eight bytes complete the fixed header: 24 bytes stand before them, which makes the 32
    // that the padding below counts from.
    put(out, 0x1122334455667788u, 8);
    return out + QByteArray(h.dataOffset - 32, '\0');
}

TEST_F(SequenceFormatTest, LedseqIsTheDocumentedLayoutAndRoundTripsEveryByte)
{
    // 1 and 65535 are the shortest duration a reader accepts and the longest its two bytes can
    // hold. The frames are not passed through litOrDark(), because this format has to keep LED
    // values above 1 as they are.
    const Sequence s({frameFrom(1, 1), frameFrom(2, 65535), frameFrom(3, 100)});
    format("ledseq").write(s, path("a.ledseq"));
    const QByteArray bytes = readFile(path("a.ledseq"));

    QByteArray expected = ledseqHeader(3);
    for (const Frame& f : s.frames()) {
        put(expected, f.durationMs, 2);
        expected.append(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(format("ledseq").read(path("a.ledseq")).frames(), s.frames());
}

TEST_F(SequenceFormatTest, LedseqWithASoundIsVersionTwoWithThePathRelativeToTheFile)
{
    // The temporary folder's parent stands for any other folder on the disk.
    const QString here = QDir(dir.path()).absolutePath();
    // A sibling of the temporary folder, so the way there from the file is one step up and one
    // down: "../vellmoor-music/s.wav". Nothing is created there; only the paths are compared.
    const QString elsewhere = QFileInfo(here).absolutePath() + QStringLiteral("/vellmoor-music");
    struct Case
    {
        const char* name;
        QString sound;       // as the animation holds it
        QByteArray stored;   // as the file holds it
        // Differs from `sound` in the last case alone: a path that is already relative is stored
        // as given, but reading resolves it against the file's folder and cleans it, so
        // "../x/../song.wav" becomes song.wav in the parent folder.
        QString readBack;    // as reading gives it back
    } cases[] = {
        {"beside the file", here + "/song.ogg", "song.ogg", here + "/song.ogg"},
        {"in a folder below", here + "/music/a b.mp3", "music/a b.mp3", here + "/music/a b.mp3"},
        {"in another folder", elsewhere + "/s.wav", "../vellmoor-music/s.wav",
         elsewhere + "/s.wav"},
        {"not ASCII", here + QStringLiteral("/Lied f\u00fcr dich \u266b.ogg"),
         "Lied f\xc3\xbcr dich \xe2\x99\xab.ogg",
         here + QStringLiteral("/Lied f\u00fcr dich \u266b.ogg")},
        {"already relative", "../x/../song.wav", "../x/../song.wav",
         QFileInfo(here).absolutePath() + "/song.wav"},
    };
    const std::vector<Frame> frames{frameFrom(1, 40), frameFrom(2, 65535)};
    for (const Case& c : cases) {
        Sequence s(frames);
        s.setSoundPath(c.sound);
        format("ledseq").write(s, path("s.ledseq"));
        QByteArray expected = ledseqHeader(2, 2);
        // The length counts UTF-8 bytes, not characters. The name with the umlaut and the note has
        // 19 characters but takes 22 bytes, since those two need two and three bytes.
        put(expected, static_cast<std::uint64_t>(c.stored.size()), 2);
        expected += c.stored;
        for (const Frame& f : frames) {
            put(expected, f.durationMs, 2);
            expected.append(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
        }
        EXPECT_EQ(readFile(path("s.ledseq")), expected) << c.name;
        const Sequence back = format("ledseq").read(path("s.ledseq"));
        EXPECT_EQ(back.soundPath(), c.readBack) << c.name;
        EXPECT_EQ(back.frames(), frames) << c.name;
    }
    // Without a sound the file stays version 1, byte for byte what older programs read.
    format("ledseq").write(Sequence(frames), path("none.ledseq"));
    // The first 12 bytes are the whole version 1 header, so this shows both the version number and
    // the frame count. A stray sound field would come after them and show up in the reading below.
    EXPECT_EQ(readFile(path("none.ledseq")).left(12), ledseqHeader(2, 1));
    EXPECT_TRUE(format("ledseq").read(path("none.ledseq")).soundPath().isEmpty());
    // A path no header can hold is refused, and nothing is written.
    Sequence huge(frames);
    // The length field has two bytes and so ends at 65535. The path is relative and plain ASCII,
    // so its 70000 characters are also the 70000 bytes that the message reports.
    huge.setSoundPath(QString(70000, QLatin1Char('a')));
    EXPECT_EQ(errorOf([&] { format("ledseq").write(huge, path("huge.ledseq")); }),
              QStringLiteral("Cannot write %1: its sound path takes 70000 bytes, more than 65535")
                  .arg(path("huge.ledseq")));
    EXPECT_FALSE(QFileInfo::exists(path("huge.ledseq")));
}

// The "mf" variable headers of a file, found by walking them as the published layout says:
// from the offset in bytes 8-9 to the channel data, each a 2-byte length that counts its own
// 4-byte head, a 2-character code and the value.
std::vector<QByteArray> fseqVariables(const QByteArray& file, const char* code)
{
    // Read as unsigned bytes, because a plain char may be signed and a byte of 0x80 or more would
    // then spoil the numbers put together with shifts and ors.
    const auto* d = reinterpret_cast<const std::uint8_t*>(file.constData());
    const int dataOffset = d[4] | d[5] << 8;
    std::vector<QByteArray> values;
    // Goes on only while a whole four-byte head fits before the channel data, so fewer than four
    // bytes of padding end the walk. A header with the value "a.mp3" has the length 9, and the
    // next one starts nine bytes further on.
    for (int at = d[8] | d[9] << 8; at + 4 <= dataOffset;) {
        const int length = d[at] | d[at + 1] << 8;
        // Zero padding before the channel data reads as a length of 0. Without this stop the walk
        // would stay at the same place for ever, and a length of 1 to 3 would give a negative size
        // for the value.
        if (length < 4)
            break;
        if (file.mid(at + 2, 2) == code)
            values.push_back(file.mid(at + 4, length - 4));
        at += length;
    }
    return values;
}

TEST_F(SequenceFormatTest, FseqCarriesTheSoundInItsMediaFileHeader)
{
    const QString song = QDir(dir.path()).absolutePath() + QStringLiteral("/Lied f\u00fcr dich.mp3");
    // The LEDs are reduced to 0 and 1 first because FSEQ gives back lit or dark only. The
    // durations are whole multiples of the default 25 ms step, and the two frames differ, so they
    // cannot be merged and the comparison below can be exact.
    Sequence s({litOrDark(frameFrom(1, 50)), litOrDark(frameFrom(2, 100))});
    s.setSoundPath(song);
    for (const bool zstd : {false, true}) {
        SCOPED_TRACE(zstd ? "zstd" : "uncompressed");
        const FseqFormat writer(FseqOptions{.zstd = zstd});
        writer.write(s, path("m.fseq"));
        const QByteArray file = readFile(path("m.fseq"));
        // The path in full, NUL-terminated: players look the song up by it.
        EXPECT_EQ(fseqVariables(file, "mf"), std::vector<QByteArray>{song.toUtf8() + '\0'});
        // The size of 9 takes in the NUL that ends the literal, so this value must be terminated
        // like the song's path.
        EXPECT_EQ(fseqVariables(file, "sp"), std::vector<QByteArray>{QByteArray("Vellmoor", 9)});
        // Reading goes through the registered format and not through `writer`, so whether the data
        // is compressed has to be learned from the file itself.
        const Sequence back = format("fseq").read(path("m.fseq"));
        EXPECT_EQ(back.soundPath(), song);
        EXPECT_EQ(back.frames(), s.frames());
    }
    // A new sequence made from the frames alone carries no song, so neither the header nor a path
    // may appear.
    format("fseq").write(Sequence(s.frames()), path("none.fseq"));
    EXPECT_TRUE(fseqVariables(readFile(path("none.fseq")), "mf").empty());
    EXPECT_TRUE(format("fseq").read(path("none.fseq")).soundPath().isEmpty());
}

TEST_F(SequenceFormatTest, ConvertingKeepsTheSongWhereverTheOutputGoes)
{
    const QString here = QDir(dir.path()).absolutePath();
    ASSERT_TRUE(QDir(here).mkpath(QStringLiteral("shows/out")));
    Sequence s({frameFrom(1, 50)});
    s.setSoundPath(here + "/song.ogg");
    // The song is one folder above this file, the FSEQ file names it in full, and the last file
    // lies one folder deeper. The path therefore has to be resolved on reading and made relative
    // again on writing; copying the stored text along would point to the wrong place.
    format("ledseq").write(s, path("shows/a.ledseq"));
    Converter::convert(path("shows/a.ledseq"), path("shows/b.fseq"));
    Converter::convert(path("shows/b.fseq"), path("shows/out/c.ledseq"));
    EXPECT_EQ(fseqVariables(readFile(path("shows/b.fseq")), "mf"),
              std::vector<QByteArray>{(here + "/song.ogg").toUtf8() + '\0'});
    // Skips the 12-byte header and takes the sound field: two bytes of length and the 14
    // characters of "../../song.ogg".
    EXPECT_EQ(readFile(path("shows/out/c.ledseq")).mid(12, 2 + 14), soundField("../../song.ogg"));
    EXPECT_EQ(format("ledseq").read(path("shows/out/c.ledseq")).soundPath(), here + "/song.ogg");
}

TEST_F(SequenceFormatTest, FseqMediaFileHeadersFromOtherWritersAreReadOrLeftAlone)
{
    // Variable headers written by hand after a 32-byte header, the data 4-byte aligned.
    auto withVariables = [](const QByteArray& variables) {
        // Rounds the end of the headers up to a multiple of four. The header for "/music/song.ogg"
        // takes 4 + 15 = 19 bytes and ends at 51, so the data starts at 52 and one zero byte lies
        // between.
        const int offset = (32 + variables.size() + 3) / 4 * 4;
        QByteArray file = fseqHeader({.dataOffset = offset});
        // Writes over the zero padding with the same number of bytes, so the file keeps its size
        // up to the data and the offset in the header stays right.
        file.replace(32, variables.size(), variables);
        return file + QByteArray(512, 0);
    };
    auto variable = [](const char* code, const QByteArray& value) {
        QByteArray out;
        // The length includes the four bytes of length and code, so "a.mp3" is stored with 9. The
        // two damaged cases replace the low byte of this field with 0x60, which is 96 and reaches
        // past the data, or with 2, which is less than the head itself.
        put(out, static_cast<std::uint64_t>(4 + value.size()), 2);
        return out + code + value;
    };
    struct Case
    {
        const char* name;
        QByteArray variables;
        QString sound;
    } cases[] = {
        {"relative, after another header", variable("sp", "xLights") + variable("mf", "a.mp3"),
         QDir(dir.path()).absolutePath() + "/a.mp3"},
        {"absolute, without its NUL", variable("mf", "/music/song.ogg"), "/music/song.ogg"},
        {"not UTF-8: no song", variable("mf", "/m/f\xfcr.mp3"), {}},
        {"a length past the data: no song", variable("mf", "/song.ogg").replace(0, 1, "\x60"), {}},
        {"a length below its head: no song", variable("mf", "/song.ogg").replace(0, 1, "\x02"), {}},
        {"none", variable("sp", "xLights"), {}},
    };
    // A header that cannot be used costs the song and nothing else: the file must still open and
    // give its one dark frame, which is why the count is checked in every case.
    for (const Case& c : cases) {
        writeFile(path("v.fseq"), withVariables(c.variables));
        const Sequence s = format("fseq").read(path("v.fseq"));
        EXPECT_EQ(s.soundPath(), c.sound) << c.name;
        EXPECT_EQ(s.count(), 1) << c.name;
    }
}

TEST_F(SequenceFormatTest, FseqRoundTripKeepsFramesAndDurations)
{
    // Equal neighbours come back as one frame, as the format cannot tell them apart. The
    // durations are whole steps of the default 25 ms.
    const Frame a = litOrDark(frameFrom(1, 150));
    const Frame b = litOrDark(frameFrom(2, 600));
    struct Case
    {
        std::vector<Frame> frames;
        // Two effects make this differ from `frames`: LED values above 1 come back as 1, and equal
        // neighbours add up, so a, a, b returns as a for 150 + 150 = 300 ms and then b.
        std::vector<Frame> readBack;
    } cases[] = {
        {{a, b, a}, {a, b, a}},
        {{frameFrom(3, 25), frameFrom(4, 75)},
         {litOrDark(frameFrom(3, 25)), litOrDark(frameFrom(4, 75))}},
        {{a, a, b}, {{a.cube, 300}, b}},
    };
    for (const Case& c : cases) {
        format("fseq").write(Sequence(c.frames), path("r.fseq"));
        EXPECT_EQ(format("fseq").read(path("r.fseq")).frames(), c.readBack);
    }
}

TEST_F(SequenceFormatTest, FseqWriterUsesTheLargestCommonStepAndRepeatsFrames)
{
    struct Case
    {
        std::vector<std::uint16_t> durations;
        // The step is stored in one byte, so it is the largest divisor of all durations that is at
        // most 255. For 1000 ms that is 250, as 500 is too large. 257 and 514 share the prime 257,
        // which does not fit, so only 1 is left.
        int step;
    } cases[] = {
        {{100, 250, 50}, 50}, {{1000}, 250},   {{65535}, 255}, {{510, 765}, 255},
        {{7, 13}, 1},         {{257, 514}, 1}, {{300}, 150},
    };
    for (const Case& c : cases) {
        std::vector<Frame> frames;
        for (std::size_t i = 0; i < c.durations.size(); ++i)
            frames.push_back(frameFrom(static_cast<std::uint32_t>(i), c.durations[i]));
        EXPECT_EQ(FseqFormat::stepTimeMs(Sequence(frames)), c.step) << c.durations[0];
    }

    // The written file: header fields, then each frame's 512 channels once per step.
    Frame lit;
    lit.cube.fill(7);
    lit.durationMs = 150;
    Frame dark;
    dark.durationMs = 50;
    // The largest step common to 150 and 50 ms is 50, so the lit frame is written three times and
    // the dark one once. That gives the frame count of 4 checked below.
    const QByteArray file = FseqFormat::toBytes(Sequence({lit, dark}), 42);
    const auto* d = reinterpret_cast<const std::uint8_t*>(file.constData());
    // Taken from the file rather than assumed to be 32, because the writer puts variable headers
    // between the fixed header and the data.
    const int dataOffset = d[4] | d[5] << 8;
    EXPECT_EQ(file.left(4), "PSEQ");
    EXPECT_EQ(d[6], 0);
    EXPECT_EQ(d[7], 2);
    EXPECT_EQ(d[10] | d[11] << 8 | d[12] << 16 | d[13] << 24, 512);
    EXPECT_EQ(d[14] | d[15] << 8 | d[16] << 16 | d[17] << 24, 4);
    EXPECT_EQ(d[18], 50);
    EXPECT_EQ(d[20], 0);
    EXPECT_EQ(d[22], 0);
    EXPECT_EQ(d[24], 42);
    EXPECT_EQ(d[8] | d[9] << 8, 32);
    ASSERT_EQ(file.size(), dataOffset + 4 * 512);
    // A lit LED of value 7 is written as 0xff: the file holds lit or dark, not the number from the
    // cube.
    EXPECT_EQ(file.mid(dataOffset), QByteArray(3 * 512, '\xff') + QByteArray(512, '\0'));
}

TEST_F(SequenceFormatTest, FseqReaderTakesTheFirst512ChannelsMergesAndSplitsLongFrames)
{
    // 600 channels per step; channel 0 alternates between 127 (dark) and 128 (lit) every
    // 150 steps of 255 ms; the channels past 512 change every step and must be ignored.
    const int steps = 600;
    // The data starts four bytes behind the fixed header, so a reader that ignored the offset
    // would see every channel shifted.
    QByteArray file =
        fseqHeader({.channels = 600, .frames = steps, .stepMs = 255, .dataOffset = 36});
    for (int s = 0; s < steps; ++s) {
        QByteArray channels(600, '\0');
        // 127 and 128 are the two values on either side of the threshold. Steps 0 to 149 are dark,
        // 150 to 299 lit, and so on, which makes four runs out of the 600 steps.
        channels[0] = static_cast<char>((s / 150) % 2 ? 128 : 127);
        // The last channel that belongs to the cube stays on throughout, so dropping it or reading
        // one too few would show in the expected frames.
        channels[511] = '\xff';
        // Walks through channels 512 to 599. If any of them were compared, neighbouring steps
        // would differ and the runs would break up into single steps.
        channels[512 + s % 88] = '\xff';
        file += channels;
    }
    writeFile(path("in.fseq"), file);
    const Sequence s = format("fseq").read(path("in.fseq"));

    Frame dark;
    dark.cube[511] = 1;
    Frame lit = dark;
    lit.cube[0] = 1;
    // 150 steps of 255 ms = 38250 ms per run, below the 65535 ms limit.
    const std::vector<Frame> expected{
        {dark.cube, 38250}, {lit.cube, 38250}, {dark.cube, 38250}, {lit.cube, 38250}};
    EXPECT_EQ(s.frames(), expected);

    // 300 equal steps of 255 ms make 76500 ms: one full frame and the rest.
    file = fseqHeader({.frames = 300, .stepMs = 255}) + QByteArray(300 * 512, '\0');
    writeFile(path("long.fseq"), file);
    // The first frame takes 257 of the 300 steps, as 257 × 255 = 65535 is exactly the limit of a
    // duration. The remaining 43 steps make 10965 ms.
    const std::vector<Frame> split{{CubeBuffer{}, 65535}, {CubeBuffer{}, 76500 - 65535}};
    EXPECT_EQ(format("fseq").read(path("long.fseq")).frames(), split);
}

TEST_F(SequenceFormatTest, BadFilesAreRefusedWithTheirReason)
{
    const QByteArray one = ledseqRecord(100);
    // The extension in `name` chooses the reader. Several cases sit right at a limit, such as 11
    // of 12 header bytes, a sound path one byte too long or 100001 frames. In "huge.fseq" the
    // product of the two counts would wrap to 1 in 32 bits and look harmless, so the size has to
    // be worked out in a wider type.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty.ledseq", {}, "the file is shorter than the 12-byte header"},
        {"short.ledseq", ledseqHeader(1).left(11), "the file is shorter than the 12-byte header"},
        {"magic.ledseq", ledseqHeader(1, 1, "VLSX") + one, "it does not start with \"VLSQ\""},
        {"version.ledseq", ledseqHeader(1, 4) + one, "version 4 is not supported"},
        {"v2short.ledseq", ledseqHeader(1, 2) + "\x05",
         "the file is shorter than the 14-byte header of version 2"},
        {"v2empty.ledseq", ledseqHeader(1, 2) + QByteArray(2, 0) + one, "its sound path is empty"},
        {"v2past.ledseq", ledseqHeader(1, 2) + soundField("song.ogg", 50),
         "its sound path of 50 bytes runs past the end of the file"},
        {"v2past1.ledseq", ledseqHeader(1, 2) + soundField("song.ogg", 9),
         "its sound path of 9 bytes runs past the end of the file"},
        {"v2latin1.ledseq", ledseqHeader(1, 2) + soundField("Lied f\xfcr") + one,
         "its sound path is not valid UTF-8"},
        {"v2overlong.ledseq",
         ledseqHeader(1, 2) +
             soundField("a\xc0\xaf"
                        "b") +
             one,
         "its sound path is not valid UTF-8"},
        {"v2cut.ledseq", ledseqHeader(1, 2) + soundField("a\xe2\x82") + one,
         "its sound path is not valid UTF-8"},
        {"v2nul.ledseq", ledseqHeader(1, 2) + soundField(QByteArray("a\0b", 3)) + one,
         "its sound path holds a zero byte"},
        {"v2frames.ledseq", ledseqHeader(2, 2) + soundField("s") + one + one.left(10),
         "it claims 2 frames but ends inside frame 2"},
        {"v2trailing.ledseq", ledseqHeader(1, 2) + soundField("s") + one + "xy",
         "2 bytes follow the last frame"},
        {"reserved.ledseq", ledseqHeader(1).replace(6, 1, "\x01") + one,
         "the reserved header field is not 0"},
        {"none.ledseq", ledseqHeader(0), "it holds no frames"},
        {"many.ledseq", ledseqHeader(100001) + one, "it claims 100001 frames, more than 100000"},
        {"cut.ledseq", ledseqHeader(3) + one + one.left(100),
         "it claims 3 frames but ends inside frame 2"},
        {"trailing.ledseq", ledseqHeader(1) + one + "x", "1 byte follows the last frame"},
        {"zero.ledseq", ledseqHeader(2) + one + ledseqRecord(0), "frame 2 has a duration of 0 ms"},

        {"short.fseq", fseqHeader({}).left(31), "the file is shorter than the 32-byte FSEQ header"},
        {"magic.fseq", fseqHeader({.magic = "RIFF"}) + QByteArray(512, 0),
         "it does not start with \"PSEQ\""},
        {"v3.fseq", fseqHeader({.major = 3}) + QByteArray(512, 0),
         "FSEQ version 3.0 is not supported, only 1.x and 2.x"},
        {"zstd.fseq", fseqHeader({.compression = 1}) + QByteArray(512, 0),
         "it is compressed but lists no compression blocks"},
        {"sparse.fseq", fseqHeader({.sparseRanges = 1, .dataOffset = 40}) + QByteArray(512, 0),
         "its sparse range 1 holds no channels"},
        {"narrow.fseq", fseqHeader({.channels = 511}) + QByteArray(511, 0),
         "it has 511 channels per frame, fewer than the 512 the channel map needs"},
        {"none.fseq", fseqHeader({.frames = 0}), "it holds no frames"},
        {"step.fseq", fseqHeader({.stepMs = 0}) + QByteArray(512, 0), "its step time is 0 ms"},
        {"offset.fseq", fseqHeader({}).replace(4, 1, "\x10") + QByteArray(512, 0),
         "its channel data offset 16 lies outside the space between header and end"},
        {"cut.fseq", fseqHeader({.frames = 3}) + QByteArray(1000, 0),
         "it claims 3 frames of 512 channels but ends inside frame 2"},
        {"huge.fseq", fseqHeader({.channels = 0xffffffff, .frames = 0xffffffff}),
         "its 4294967295 frames of 4294967295 channels would take more than 256 MiB"},
        {"trailing.fseq", fseqHeader({}) + QByteArray(514, 0), "2 bytes follow the last frame"},

        // One of a kind is named as one.
        {"cut1.ledseq", ledseqHeader(1) + one.left(100),
         "it claims 1 frame but ends inside frame 1"},
        {"cut1.fseq", fseqHeader({}) + QByteArray(100, 0),
         "it claims 1 frame of 512 channels but ends inside frame 1"},
        {"narrow1.fseq", fseqHeader({.channels = 1}) + QByteArray(1, 0),
         "it has 1 channel per frame, fewer than the 512 the channel map needs"},

        // A project file is its 512 bytes exactly; anything else is some other file.
        {"empty.ledp", {}, "the file holds 0 bytes, not the 512 of a project file"},
        {"one.ledp", "\x01", "the file holds 1 byte, not the 512 of a project file"},
        {"short.ledp", QByteArray(511, 1),
         "the file holds 511 bytes, not the 512 of a project file"},
        {"long.ledp", QByteArray(513, 0), "the file is larger than 512 bytes"},
        {"passwd.ledp", QByteArray("root:x:0:0:root:/root:/bin/bash\n").repeated(20),
         "the file is larger than 512 bytes"},
    };
    for (const Case& c : cases) {
        const QString file = path(QLatin1String(c.name));
        writeFile(file, c.bytes);
        // ASSERT rather than EXPECT below, because the pointer is used right after it and a
        // missing format has to end the test there.
        const SequenceFormat* f = SequenceFormats::forFile(file);
        ASSERT_NE(f, nullptr);
        // Both texts go into one arg() call, which fills the places in a single pass, so a percent
        // sign with a digit inside the file name would not be taken for a place.
        EXPECT_EQ(errorOf([&] { f->read(file); }),
                  QStringLiteral("Cannot read %1: %2").arg(file, QString::fromUtf8(c.reason)))
            << c.name;
    }
}

TEST_F(SequenceFormatTest, FilesLargerThanAnyValidOneAreRefusedWithoutParsing)
{
    // Sparse files: their size costs no disk.
    for (const char* name : {"big.ledseq", "big.fseq"}) {
        const QString file = path(QLatin1String(name));
        const SequenceFormat& f = *SequenceFormats::forFile(file);
        // Each format has its own limit. For ledseq it is the one for files with tagged sections,
        // although the header written below is version 1: the size is judged before the version is
        // known.
        const qint64 limit =
            f.shortName() == "ledseq" ? LedseqFormat::MaxBytesTagged : FseqFormat::MaxBytes;
        // The FSEQ file gets this header too. It does not start with "PSEQ", so the message about
        // the size proves that the size is checked before the content.
        writeFile(file, ledseqHeader(1));
        // One byte over the limit is the smallest size that must be refused, so a comparison that
        // is off by one would show.
        ASSERT_TRUE(QFile::resize(file, limit + 1));
        EXPECT_EQ(errorOf([&] { f.read(file); }),
                  QStringLiteral("Cannot read %1: the file is larger than %2 bytes")
                      .arg(file)
                      .arg(limit));
    }
}

TEST_F(SequenceFormatTest, AnFseqTooLargeToReadBackIsNotWrittenAndTheHintFitsTheStep)
{
    // 2100 frames of 65535 ms; the channel data starts at byte 48.
    std::vector<Frame> longest(2100, Frame{{}, 65535});
    // One of 65534 ms leaves no common step above 1 ms.
    std::vector<Frame> uneven = longest;
    // Two neighbouring whole numbers have no common divisor above 1, so a single frame of 65534 ms
    // among those of 65535 forces the 1 ms step.
    uneven[0].durationMs = 65534;
    const struct
    {
        const char* name;
        std::vector<Frame> frames;
        // The counts follow from the total of 2100 × 65535 = 137623500 ms, which is 5504940 steps
        // of 25 ms. Rounding each frame by itself would give 2621 × 2100 = 5504100 instead, so the
        // time is counted across frames.
        const char* reason;
        // Cases that leave this out let the writer find the longest exact step. The advice in the
        // message depends on it: a chosen step can be raised to 100 ms, while an exact one can
        // only grow, up to 255 ms, when the durations share a larger divisor.
        int stepMs = FseqFormat::ExactStep;
    } cases[] = {
        {"chosen step of 25 ms", longest,
         "the file would take 2688 MiB, more than 256 MiB: at a step of 25 ms it needs 5504940 "
         "frames; a longer step, up to 100 ms, makes it smaller",
         25},
        {"chosen step of 100 ms", longest,
         "the file would take 672 MiB, more than 256 MiB: at the longest step, 100 ms, it needs "
         "1376235 frames; only a shorter animation makes it smaller",
         100},
        {"step of 1 ms", uneven,
         "the file would take 67199 MiB, more than 256 MiB: at a step of 1 ms it needs 137623499 "
         "frames; durations that are all multiples of a longer step, up to 255 ms, make it "
         "smaller"},
        // 65535 ms is 257 steps of 255 ms: no common divisor can make the step any longer.
        {"step of 255 ms", longest,
         "the file would take 264 MiB, more than 256 MiB: at the longest step, 255 ms, it needs "
         "539700 frames; only a shorter animation makes it smaller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier file stands at the target so that the check at the end of the loop can show
        // that a refused write leaves it untouched.
        writeFile(path("keep.fseq"), "old");
        const FseqFormat writer(FseqOptions{.stepMs = c.stepMs});
        EXPECT_EQ(errorOf([&] { writer.write(Sequence(c.frames), path("keep.fseq")); }),
                  QStringLiteral("Cannot write %1: %2")
                      .arg(path("keep.fseq"), QString::fromUtf8(c.reason)));
        EXPECT_EQ(readFile(path("keep.fseq")), "old");
    }
}

TEST_F(SequenceFormatTest, LedpReadsAsOneFrameAndWritesTheSelectedFrame)
{
    Sequence s({frameFrom(1, 10), frameFrom(2, 20)});
    // Selects the second frame, so a writer that took the first one regardless would fail.
    s.select(1);
    format("ledp").write(s, path("p.ledp"));
    EXPECT_EQ(readFile(path("p.ledp")),
              QByteArray(reinterpret_cast<const char*>(s.frame(1).cube.data()), CubeBytes));
    const Sequence back = format("ledp").read(path("p.ledp"));
    // A project file has no room for a duration, so the 20 ms are lost and the frame comes back
    // with the default.
    EXPECT_EQ(back.frames(), (std::vector<Frame>{{s.frame(1).cube, Sequence::DefaultDurationMs}}));
}

// The C library's own messages follow LC_MESSAGES and LANGUAGE; the formats' messages are
// English, so the system's reason inside them must be too.
class GermanMessages
{
public:
    GermanMessages()
    {
        // The text is copied into a string before setenv() below, because changing the variable
        // may invalidate the pointer that getenv() returned.
        const char* language = std::getenv("LANGUAGE");
        if (language)
            m_language = language;
        // Kept apart from the text because a variable that is not set and one that is set but
        // empty must be restored differently.
        m_hadLanguage = language != nullptr;
        ::setenv("LANGUAGE", "de", 1);
        // glibc ignores LANGUAGE while the messages locale is plain "C", so another locale has to
        // be in force for the German texts to be looked up.
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    ~GermanMessages()
    {
        // Goes back to "C", the locale in which a C program starts. The one in force before the
        // constructor is not recorded.
        std::setlocale(LC_ALL, "C");
        if (m_hadLanguage)
            ::setenv("LANGUAGE", m_language.c_str(), 1);
        else
            ::unsetenv("LANGUAGE");
    }
    // A copy would restore the environment a second time, at the end of its own life.
    GermanMessages(const GermanMessages&) = delete;
    GermanMessages& operator=(const GermanMessages&) = delete;
    // Asking for German changes nothing when the translations are not installed, and no call
    // reports that. Comparing one known message with its English text is how the test finds out.
    static bool active()
    {
        return std::strcmp(std::strerror(ENOENT), "No such file or directory") != 0;
    }

private:
    std::string m_language;
    bool m_hadLanguage = false;
};

TEST_F(SequenceFormatTest, TheSystemsReasonsAreInEnglishWhateverTheLanguage)
{
    // An ordinary open of a pipe for reading waits until somebody writes to it. Nobody does here,
    // so the reader has to notice the file type without such an open or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.ledp")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ledseq"));
    // Linux fails each write to /dev/full with "no space left", which gives that error without
    // filling a disk.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path("full.ledseq")));
    // Stays in force to the end of the test. Its destructor also runs when the skip below returns
    // early, so later tests do not inherit the German setting.
    const GermanMessages german;
    if (!GermanMessages::active())
        GTEST_SKIP() << "the C library's German messages (Debian package libc-l10n) are not "
                        "installed";
    const Sequence one({frameFrom(1, 100)});
    const struct
    {
        const char* name;
        // A std::function because the lambdas have different types and some of them capture `one`,
        // which a plain function pointer could not hold.
        std::function<void(const QString&)> action;
        const char* message;
    } cases[] = {
        {"missing.ledseq", [](const QString& p) { format("ledseq").read(p); },
         "Cannot read %1: No such file or directory"},
        {"folder.ledseq", [](const QString& p) { format("ledseq").read(p); },
         "Cannot read %1: Is a directory"},
        {"pipe.ledp", [](const QString& p) { format("ledp").read(p); },
         "Cannot read %1: Not a regular file"},
        {"no/folder.ledseq", [&](const QString& p) { format("ledseq").write(one, p); },
         "Cannot write %1: No such file or directory"},
        {"full.ledseq", [&](const QString& p) { format("ledseq").write(one, p); },
         "Cannot write %1: No space left on device"},
    };
    for (const auto& c : cases) {
        const QString file = path(QLatin1String(c.name));
        EXPECT_EQ(errorOf([&] { c.action(file); }), QString::fromUtf8(c.message).arg(file));
    }
}

TEST_F(SequenceFormatTest, FormatsAreFoundByExtensionAndOfferedInDialogFilters)
{
    EXPECT_EQ(SequenceFormats::forFile(QStringLiteral("/x/A.LEDSEQ"))->shortName(), "ledseq");
    // Only the last extension counts, so a header generated from "a.fseq" is not taken for a
    // sequence. The line above shows that upper case makes no difference.
    EXPECT_EQ(SequenceFormats::forFile(QStringLiteral("a.fseq.h"))->shortName(), "h");
    EXPECT_EQ(SequenceFormats::forFile(QStringLiteral("a.txt")), nullptr);
    // The C header is missing from this list because it can only be written. The first entry joins
    // the patterns of all the readers with semicolons, and bars separate each label from its
    // patterns.
    EXPECT_EQ(SequenceFormats::dialogFilter(SequenceFormats::readers()),
              "All supported files|*.ledseq;*.ledp;*.fseq|Vellmoor animation|*.ledseq|"
              "LED-Cube-Project|*.ledp|FSEQ sequence (xLights, FPP)|*.fseq");
    EXPECT_EQ(SequenceFormats::dialogFilter({&format("h")}), "C header for firmware|*.h");
    // No such file exists, yet the message is about the format: that it cannot be read is decided
    // before the disk is asked.
    EXPECT_EQ(errorOf([&] { format("h").read(path("x.h")); }),
              QStringLiteral("Cannot read %1: h files can only be written").arg(path("x.h")));
}

} // namespace

TEST(CHeaderFormat, PROGMEMPutsBothArraysInFlashAndIsEmptyOffTheAvr)
{
    const Sequence sequence({litOrDark(frameFrom(1, 40)), litOrDark(frameFrom(2, 70))});
    for (bool progmem : {false, true}) {
        SCOPED_TRACE(progmem ? "PROGMEM" : "plain");
        const QString text = QString::fromLatin1(
            CHeaderFormat::toBytes(sequence, {.name = QStringLiteral("show"), .progmem = progmem}));
        const QString flash = progmem ? QStringLiteral(" PROGMEM") : QString();
        // The declarations as the firmware's compiler reads them, one per array.
        const QString declarations[] = {
            "static const uint16_t show_durations_ms[SHOW_FRAME_COUNT]" + flash + " = {",
            "static const uint8_t show_frames[SHOW_FRAME_COUNT][64]" + flash + " = {",
        };
        // Exactly one match is required, so a declaration that is missing, repeated or spelled
        // differently fails.
        for (const QString& d : declarations)
            EXPECT_EQ(text.count(d), 1) << d.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("PROGMEM")) > 0, progmem);
        // On a PC nothing defines PROGMEM: the header defines it empty itself, after taking
        // the AVR's definition where there is one.
        const qsizetype avr = text.indexOf("#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif");
        const qsizetype fallback = text.indexOf("#ifndef PROGMEM\n#define PROGMEM\n#endif");
        // The closing bracket makes this find the word behind an array's size, not the one in the
        // fallback's #ifndef and #define, which come earlier.
        const qsizetype firstUse = text.indexOf("] PROGMEM");
        if (progmem) {
            // indexOf() gives -1 for text that is not there, so the first position must be checked
            // against 0 before the others are compared with it. The order matters to the compiler:
            // the AVR's own definition first, the empty one only if that is absent, and then the
            // arrays.
            ASSERT_GE(avr, 0);
            ASSERT_GT(fallback, avr);
            EXPECT_GT(firstUse, fallback);
        } else {
            EXPECT_EQ(avr, -1);
            EXPECT_EQ(fallback, -1);
        }
    }
}

namespace {

// A version 3 section, written from the documented layout.
QByteArray section(const char* tag, const QByteArray& body, std::int64_t length = -1)
{
    // The size is given because a tag may contain zero bytes, at which a plain C string would end.
    QByteArray out(tag, 4);
    // The length counts the body only, without the eight bytes of tag and length, unlike the FSEQ
    // variable headers. The parameter has 64 bits so that 0xffffffff can be told as well as the -1
    // that stands for the true size.
    put(out, static_cast<std::uint64_t>(length < 0 ? body.size() : length), 4);
    return out + body;
}

// The same records as in versions 1 and 2, without a count of their own: the number of frames
// stays in the file header, which is why a section that is too short or too long can be noticed.
QByteArray framesBody(const std::vector<Frame>& frames)
{
    QByteArray out;
    for (const Frame& f : frames) {
        put(out, f.durationMs, 2);
        out.append(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
    }
    return out;
}

QByteArray beatBody(const std::vector<std::uint64_t>& micros, std::int64_t count = -1)
{
    QByteArray out;
    // A told count replaces the true one but adds no beats: beatBody({1, 2}, 3) claims three and
    // is still 4 + 2 × 8 = 20 bytes long.
    put(out, static_cast<std::uint64_t>(count < 0 ? std::int64_t(micros.size()) : count), 4);
    for (const std::uint64_t us : micros)
        put(out, us, 8);
    return out;
}

// A four-byte count, then for each marker its time in eight bytes, the length of its name in two,
// and the name in UTF-8. The order given is kept, so a list that runs backwards can be built.
QByteArray markBody(const std::vector<std::pair<std::uint64_t, QByteArray>>& markers)
{
    QByteArray out;
    put(out, markers.size(), 4);
    for (const auto& [ms, name] : markers) {
        put(out, ms, 8);
        put(out, static_cast<std::uint64_t>(name.size()), 2);
        out += name;
    }
    return out;
}

} // namespace

TEST_F(SequenceFormatTest, LedseqKeepsTheGridAndMarkersInSectionsOnlyWhenThereAreAny)
{
    const std::vector<Frame> frames{frameFrom(1, 40), frameFrom(2, 65535)};
    // Beats are milliseconds in memory and whole microseconds in the file, so 370.5 becomes
    // 370500. The fractions chosen here are exact in binary, so the values read back can be
    // compared for equality.
    const std::vector<double> grid{370.5, 870.25, 1370};
    const std::vector<Marker> markers{{0, QStringLiteral("Intro")},
                                      {40, QStringLiteral("Drop f\u00fcr dich")}};
    const QByteArray gridSection = section("BEAT", beatBody({370500, 870250, 1370000}));
    const QByteArray markSection =
        section("MARK", markBody({{0, "Intro"}, {40, "Drop f\xc3\xbcr dich"}}));
    const QByteArray framesSection = section("FRMS", framesBody(frames));
    struct Case
    {
        const char* name;
        QString sound;
        std::vector<double> grid;
        std::vector<Marker> markers;
        // The file gets the lowest version that can hold the content: 1 for frames alone, 2 with a
        // song, and 3 as soon as there are beats or markers. In version 3 the song moves into a
        // section of its own, and the frames come last.
        QByteArray expected;
    } cases[] = {
        {"frames only: version 1", {}, {}, {}, ledseqHeader(2, 1) + framesBody(frames)},
        {"a song only: version 2 as before",
         "song.ogg",
         {},
         {},
         ledseqHeader(2, 2) + soundField("song.ogg") + framesBody(frames)},
        {"a grid", {}, grid, {}, ledseqHeader(2, 3) + gridSection + framesSection},
        {"markers", {}, {}, markers, ledseqHeader(2, 3) + markSection + framesSection},
        {"everything", "song.ogg", grid, markers,
         ledseqHeader(2, 3) + section("SONG", "song.ogg") + gridSection + markSection +
             framesSection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sequence s(frames);
        s.setSoundPath(c.sound);
        s.setBeatGrid(c.grid);
        s.setMarkers(c.markers);
        // No file is involved here, so the relative song path is stored and read back just as it
        // was set.
        const QByteArray bytes = LedseqFormat::toBytes(s);
        EXPECT_EQ(bytes, c.expected);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        EXPECT_EQ(LedseqFormat::fromBytes(data, static_cast<std::size_t>(bytes.size())), s);
        // The clipboard's reader takes the frames of any version.
        EXPECT_EQ(LedseqFormat::framesFromBytes(data, static_cast<std::size_t>(bytes.size())),
                  frames);
    }

    // Sections a later version adds are skipped wherever they stand, and the known ones may
    // come in any order.
    Sequence all(frames);
    all.setBeatGrid(grid);
    all.setMarkers(markers);
    const QByteArray later = section("ZZZZ", "later") + section("\x01\x02\x03\x04", {});
    // The frames come first and the grid after the markers, the reverse of what the writer does.
    // The unknown sections in `later` occur twice on purpose: only a known section may not be
    // repeated.
    const QByteArray mixed = ledseqHeader(2, 3) + later + framesSection + markSection + later +
                             gridSection + section("NEXT", QByteArray(3, '\xff'));
    EXPECT_EQ(LedseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(mixed.constData()),
                                      static_cast<std::size_t>(mixed.size())),
              all);

    // Through a file the song is kept relative to it, as in version 2.
    all.setSoundPath(QDir(dir.path()).absoluteFilePath(QStringLiteral("music/song.ogg")));
    format("ledseq").write(all, path("all.ledseq"));
    // The 12-byte header is skipped; 8 bytes of section head and the 14 of "music/song.ogg"
    // follow. The song comes first, so its place does not depend on the other sections.
    EXPECT_EQ(readFile(path("all.ledseq")).mid(12, 8 + 14), section("SONG", "music/song.ogg"));
    EXPECT_EQ(format("ledseq").read(path("all.ledseq")), all);
}

TEST_F(SequenceFormatTest, LedseqSectionsThatCannotBeTrustedAreRefusedWithTheirReason)
{
    // Takes 8 + 514 = 522 bytes. Behind the 12-byte file header it ends at 534, which is the
    // position named in the case of the cut section header.
    const QByteArray frames = section("FRMS", ledseqRecord(100));
    const QByteArray head = ledseqHeader(1, 3);
    struct Case
    {
        const char* name;
        // The last beat allowed is at 100000 frames × 65535 ms, or 6553500000000 microseconds; the
        // late case is one more. Two beats at 5000 show that equal times count as out of order. In
        // "unknown cut" the body starts at 542, and adding 0xffffffff in 32 bits would wrap to
        // 541, inside the file, so the sum needs a wider type or another form of check.
        QByteArray bytes;
        // Known sections are named by their letters, while the tag with bytes that cannot be
        // printed appears in hexadecimal, in the order of the file.
        const char* reason;
    } cases[] = {
        {"no frames", head + section("SONG", "a.ogg"),
         "it has no \"FRMS\" section with the frames"},
        {"header cut", head + frames + "BEAT\x04", "a section header at byte 534 is cut short"},
        {"body cut", head + section("FRMS", ledseqRecord(100), 600),
         "section \"FRMS\" of 600 bytes runs past the end of the file"},
        {"unknown cut", head + frames + section("\x00\xff\x00\x01", "ab", 0xffffffff),
         "section 0x00ff0001 of 4294967295 bytes runs past the end of the file"},
        {"frames short", head + section("FRMS", ledseqRecord(100).left(300)),
         "it claims 1 frame but ends inside frame 1"},
        {"frames long", head + section("FRMS", ledseqRecord(100) + "x"),
         "1 byte follows the last frame"},
        {"twice",
         head + section("MARK", markBody({{0, "a"}})) + frames +
             section("MARK", markBody({{5, "b"}})),
         "section \"MARK\" appears twice"},
        {"empty song", head + section("SONG", {}) + frames,
         "its sound path of 0 bytes is not 1 to 65535 bytes long"},
        {"song not UTF-8", head + section("SONG", "Lied f\xfcr") + frames,
         "its sound path is not valid UTF-8"},
        {"no beats", head + section("BEAT", beatBody({})) + frames,
         "its beat grid holds 0 beats, not 1 to 1000000"},
        {"too many beats", head + section("BEAT", beatBody({1}, 1000001)) + frames,
         "its beat grid holds 1000001 beats, not 1 to 1000000"},
        {"beats miscounted", head + section("BEAT", beatBody({1, 2}, 3)) + frames,
         "section \"BEAT\" of 20 bytes does not hold 3 beats"},
        {"beat count cut", head + section("BEAT", "ab") + frames,
         "section \"BEAT\" is shorter than its count"},
        {"beats backwards", head + section("BEAT", beatBody({5000, 5000})) + frames,
         "beat 2 of its beat grid is out of order or past the longest animation"},
        {"beat too late", head + section("BEAT", beatBody({6553500000001})) + frames,
         "beat 1 of its beat grid is out of order or past the longest animation"},
        {"markers backwards", head + section("MARK", markBody({{50, "a"}, {10, "b"}})) + frames,
         "marker 2 is out of order or past the longest animation"},
        {"marker unnamed", head + section("MARK", markBody({{50, ""}})) + frames,
         "the name of marker 1 is not 1 to 1000 bytes long"},
        {"marker name cut", head + section("MARK", markBody({{50, "abc"}}).left(15)) + frames,
         "marker 1 runs past the end of its section"},
        {"marker name not UTF-8", head + section("MARK", markBody({{50, "\xc0\xaf"}})) + frames,
         "the name of marker 1 is not valid UTF-8"},
        {"marker name with NUL",
         head + section("MARK", markBody({{50, QByteArray("a\0", 2)}})) + frames,
         "the name of marker 1 holds a zero byte"},
        {"marker leftovers", head + section("MARK", markBody({{50, "a"}}) + "zz") + frames,
         "section \"MARK\" has 2 bytes after its last marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty if nothing is thrown, which matches none of the expected reasons, so a file
        // that is wrongly accepted fails too. Parsing from memory knows no file name, so the
        // reason comes without the "Cannot read" that reading a file puts in front.
        QString reason;
        try {
            LedseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.constData()),
                                    static_cast<std::size_t>(c.bytes.size()));
        } catch (const SequenceFormatError& e) {
            reason = e.reason();
        }
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
    }
}
