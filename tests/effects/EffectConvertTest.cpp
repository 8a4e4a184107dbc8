// vellmoor-convert's effect commands, run as a firmware build script runs them: what it writes
// is what the effects library makes, and every problem exits with one line and writes nothing.
#include "EffectFixtures.h"
#include "LedseqFormat.h"
#include "LiveEffect.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What one run of the converter left behind. The exit code starts at -1, which no test here
// expects, so a run that never finished also fails the comparison that follows it.
struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the converter as a process of its own, waits for it and collects its exit code and both
// streams. A run that crashes or outlasts 60 s is recorded with ADD_FAILURE, because gtest's fatal
// assertions return without a value and can't stand in a function that returns a Result.
Result convert(const QStringList& arguments)
{
    QProcess p;
    // The arguments go as a list and through no shell, so the spaces, quotes and line breaks of an
    // expression need no escaping here.
    p.start(QStringLiteral(VELLMOOR_CONVERT), arguments);
    Result r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "vellmoor-convert did not finish";
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A file that can't be opened reads as "(missing)", so the comparison in the caller fails and
// prints the reason.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST(EffectConvert, WritesTheLibrarysFramesInTheOutputsFormat)
{
    QTemporaryDir dir;
    const QString ledseq = dir.filePath("rain.ledseq");
    const Result r = convert({"--effect", "rain", "--set", "density=9", "--set", "direction=up",
                              "--frames", "25", "--duration", "40", "--seed", "31", ledseq});
    // Asserted, since the checks below read the file that a successful run writes.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    const QByteArray bytes = readAll(ledseq);
    // Read back with the library's own parser and not compared byte for byte, so the test depends
    // on frames and durations and not on how the container is laid out.
    const Sequence written = LedseqFormat::fromBytes(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    // The library gets the same parameters, frame count, seed and duration as the command line
    // above. The seed has to match too, as rain places its drops by chance.
    const auto frames = fx::run("rain", {"density=9", "direction=up"}, 25, 31, 40);
    ASSERT_EQ(written.count(), 25);
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(written.frame(k).cube, frames[std::size_t(k)]) << "frame " << k;
        EXPECT_EQ(written.frame(k).durationMs, 40);
    }

    // One frame of it as a pattern file, counted from 1.
    const QString ledp = dir.filePath("third.ledp");
    // No --duration is given here, and the result is still compared with the frames made above for
    // 40 ms.
    ASSERT_EQ(convert({"--effect", "rain", "--set", "density=9", "--set", "direction=up",
                       "--frames", "25", "--seed", "31", "--frame", "3", ledp})
                  .exitCode,
              0);
    const QByteArray pattern = readAll(ledp);
    // One byte for each of the 8 * 8 * 8 LEDs. Asserted before the loop, which indexes all 512.
    ASSERT_EQ(pattern.size(), 512);
    // --frame counts from 1 and the vector from 0, so frame 3 is frames[2]. Both sides are reduced
    // to lit or dark, which leaves open what byte value stands for lit.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(pattern[i] != 0, frames[2][std::size_t(i)] != 0) << i;

    // The firmware header of a formula.
    const QString header = dir.filePath("wave.h");
    ASSERT_EQ(convert({"--effect", "formula", "--set", "expression=y == (x + frame) % 8",
                       "--frames", "16", header})
                  .exitCode,
              0);
    EXPECT_TRUE(readAll(header).contains("#define VELLMOOR_FRAME_COUNT 16\n"));
}

// Each row runs the converter once over three files that already exist, then checks the exit code,
// both streams and the files. In the rows, exit code 2 goes with an effect, value or output that
// can't be used, and 1 with a command line that is put together wrongly, where a second line
// points to --help.
TEST(EffectConvert, EveryProblemExitsWithOneLineAndWritesNothing)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.ledseq");
    const QString ledp = dir.filePath("out.ledp");
    const QString header = dir.filePath("out.h");
    const struct
    {
        QStringList args;
        int exitCode;
        const char* err; // the whole of standard error, or its start when ending in '*'
    } cases[] = {
        {{"--effect", "drizzle", out},
         2,
         "vellmoor-convert: there is no effect \"drizzle\"; there are rain, plane, voxels, box, "
         "wave, ripple, helix, fireworks, snake, sparkle, text, ball, turn, fill, formula\n"},
        {{"--effect", "rain", "--set", "colour=red", out},
         2,
         "vellmoor-convert: rain: rain has no parameter \"colour\"; it has density, direction\n"},
        {{"--effect", "rain", "--set", "density=65", out},
         2,
         "vellmoor-convert: rain: density must be from 1 to 64, not 65\n"},
        {{"--effect", "rain", "--set", "density=lots", out},
         2,
         "vellmoor-convert: rain: density must be a whole number, not \"lots\"\n"},
        {{"--effect", "plane", "--set", "axis=w", out},
         2,
         "vellmoor-convert: plane: axis must be x, y or z, not \"w\"\n"},
        {{"--effect", "plane", "--set", "bounce=maybe", out},
         2,
         "vellmoor-convert: plane: bounce must be yes or no, not \"maybe\"\n"},
        {{"--effect", "wave", "--set", "speed=nan", out},
         2,
         "vellmoor-convert: wave: speed must be a number, not \"nan\"\n"},
        {{"--effect", "rain", "--set", "density", out},
         2,
         "vellmoor-convert: rain: \"density\" is no KEY=VALUE\n"},
        {{"--effect", "text", "--set", "text=caf\xc3\xa9", out},
         2,
         "vellmoor-convert: text: text has \"\xc3\xa9\", which the font lacks\n"},
        {{"--effect", "formula", "--set", "expression=var a = 1;\nreturn a +* 2;", out},
         2,
         "vellmoor-convert: formula: line 2: SyntaxError: *"},
        {{"--effect", "formula", "--set", "expression=return frame < 3 ? 1 : nothere;", out},
         2,
         "vellmoor-convert: formula: frame 3, line 1: ReferenceError: nothere is not defined\n"},
        {{"--effect", "rain", "--frames", "0", out},
         2,
         "vellmoor-convert: rain: frames must be from 1 to 10000, not 0\n"},
        {{"--effect", "rain", "--frames", "10001", out},
         2,
         "vellmoor-convert: rain: frames must be from 1 to 10000, not 10001\n"},
        {{"--effect", "rain", "--duration", "65536", out},
         2,
         "vellmoor-convert: rain: duration must be from 1 to 65535 ms, not 65536\n"},
        {{"--effect", "rain", "--seed", "-1", out},
         2,
         "vellmoor-convert: rain: seed must be from 0 to 2147483647, not -1\n"},
        {{"--effect", "rain", "--seed", "x", out},
         2,
         "vellmoor-convert: seed must be a whole number, not \"x\"\n"},
        {{"--effect", "rain", "--frames", "3", "--frame", "5", ledp},
         2,
         "vellmoor-convert: rain: cannot take frame 5: the effect makes 3 frames\n"},
        {{"--effect", "rain", dir.filePath("out.txt")}, 2, "vellmoor-convert: Cannot write *"},
        {{"--effect", "rain"},
         1,
         "vellmoor-convert: --effect needs one output file\nTry 'vellmoor-convert --help'.\n"},
        {{"--effect", "rain", "--set"},
         1,
         "vellmoor-convert: --set needs KEY=VALUE\nTry 'vellmoor-convert --help'.\n"},
        {{"--effect", "rain", "--zstd", header},
         1,
         "vellmoor-convert: --step and --zstd apply only to an .fseq output\n"
         "Try 'vellmoor-convert --help'.\n"},
        {{"--effect", "rain", "--squeeze", header},
         1,
         "vellmoor-convert: unknown option \"--squeeze\"\nTry 'vellmoor-convert --help'.\n"},
        {{"--effect", "rain", "--frame", "2", header},
         1,
         "vellmoor-convert: --frame applies only to a .ledp output\n"
         "Try 'vellmoor-convert --help'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Files that are there already stay as they were.
        for (const QString& path : {out, ledp, header}) {
            // WriteOnly truncates, so each row starts from the same content even if the row before
            // it changed a file. The file closes at the end of the loop body, which puts the bytes
            // on disk before the converter starts.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("before");
        }
        const Result r = convert(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const QByteArray err = QByteArray(c.err);
        // A '*' fixes just the start of the message; chopped(1) takes the star off before
        // comparing. Counting the line breaks still holds the open rest to one line.
        if (err.endsWith('*')) {
            EXPECT_TRUE(r.err.startsWith(err.chopped(1))) << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        } else {
            EXPECT_EQ(r.err, err);
        }
        EXPECT_TRUE(r.out.isEmpty());
        for (const QString& path : {out, ledp, header})
            EXPECT_EQ(readAll(path), "before");
        // Three files were put there, so a fourth is an output that should not exist, such as the
        // out.txt of the row that asks for it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "a file left behind";
    }
}

// Walks the listing with one cursor in registry order: a line for the effect, then one for each of
// its parameters. The cursor is checked against the number of lines before a read, so a listing
// that is too short fails and does not index past its end.
TEST(EffectConvert, ListsEveryEffectWithItsParametersRangesAndDefaults)
{
    const Result r = convert({"--list-effects"});
    ASSERT_EQ(r.exitCode, 0);
    // Skipping empty parts drops the empty string after the last line break, which would otherwise
    // count as a line in the check at the end.
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    int at = 0;
    for (const effects::Effect* e : effects::all()) {
        ASSERT_LT(at, lines.size());
        // Names are padded to ten characters and followed by a space: "rain" gets six spaces and
        // the separator, so the description starts in column 12.
        EXPECT_EQ(lines[at++], e->name().leftJustified(10) + ' ' + e->description());
        for (const effects::ParamSpec& p : e->params()) {
            ASSERT_LT(at, lines.size());
            // Trimmed, so indentation is left open for most parameters; the density line at the
            // end of the test fixes it for one.
            const QString line = lines[at++].trimmed();
            EXPECT_TRUE(line.startsWith(p.key + ' ')) << line.toStdString();
            EXPECT_TRUE(line.contains(p.rangeText())) << line.toStdString();
            EXPECT_TRUE(line.contains("(default ")) << line.toStdString();
        }
    }
    // Then the live effects, marked as needing a sound file.
    for (const effects::LiveEffect* e : effects::liveEffects()) {
        ASSERT_LT(at, lines.size());
        EXPECT_EQ(lines[at++],
                  e->name().leftJustified(10) + " [needs --sound] " + e->description());
        // The parameter lines of live effects are counted and not read, which puts the cursor on
        // the next effect.
        at += static_cast<int>(e->params().size());
    }
    // The cursor has to stop exactly at the end, or surplus lines at the bottom would go
    // unnoticed.
    EXPECT_EQ(at, lines.size());
    EXPECT_TRUE(lines.contains("           density          1 to 64 drops/frame (default 4)"));
}

} // namespace
