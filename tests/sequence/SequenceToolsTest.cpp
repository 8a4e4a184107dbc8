// The outputs that leave the program: the C header built by a real compiler, and the
// converter run as a build script would run it.
#include "CHeaderFormat.h"
#include "FseqFormat.h"
#include "LedseqFormat.h"
#include "SequenceFixtures.h"
#include "SmallTmpfs.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace fixtures;

namespace {

// Everything a test needs from one finished child process. The exit code starts at -1, a value no
// test here expects, so a run that failed to finish also fails the caller's exit code check.
struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and returns its exit code with standard output and standard error kept
// apart. A program that cannot start, crashes or runs too long is recorded as a non-fatal test
// failure, and the caller gets the default result with exit code -1 and no output.
ProcessResult run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    // Messages must not follow the user's language: with German messages available, the C
    // library would otherwise give its reasons in German.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // gettext consults LANGUAGE ahead of the LC_ variables when it chooses a translation, so this
    // is set on purpose to ask for German; messages that still come out in English then show that
    // the user's setting has no hold on them.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    // LC_ALL outranks LANG and the other LC_ variables, so whatever locale was inherited from the
    // user's session has no effect on the child, and UTF-8 stays its character encoding.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(environment);
    // The arguments go to the program as a list, without a shell, so temporary paths and option
    // values need no quoting.
    p.start(program, arguments);
    ProcessResult r;
    // The wait returns false when the program did not start or is still running after 120000 ms,
    // which is two minutes. The exit status is asked for separately because a crashed program also
    // counts as finished, and its exit code then means nothing.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString()
                      << " did not finish: " << p.errorString().toStdString();
        return r;
    }
    r.exitCode = p.exitCode();
    // Both pipes were drained into buffers during the wait, so a talkative child cannot block on a
    // full pipe, and what is read here is its complete output.
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Prints each frame as its duration and 512 digits in project-file order, decoded from the
// header's bit layout.
const char* const Decoder = R"(#include <stdio.h>
#include "anim.h"

int main(void)
{
    unsigned f, i;
    for (f = 0; f < VELLMOOR_FRAME_COUNT; ++f) {
        printf("%u ", (unsigned)vellmoor_durations_ms[f]);
        for (i = 0; i < 512; ++i)
            putchar((vellmoor_frames[f][i / 8] >> (i % 8)) & 1u ? '1' : '0');
        putchar('\n');
    }
    return 0;
}
)";

// Builds the text that the decoder programs print for the same frames: the duration, a space, 512
// digits and a newline. A dark frame of 100 ms gives "100 " followed by 512 zeros. This must stay
// in step with the printf and putchar calls in Decoder and TwoHeaders.
QByteArray expectedDecoding(const Sequence& s)
{
    QByteArray text;
    for (const Frame& f : s.frames()) {
        text += QByteArray::number(f.durationMs) + ' ';
        // Any nonzero brightness becomes '1', since the header holds a single bit per LED; 1 and
        // 255 are therefore the same here.
        for (const auto led : f.cube)
            text += led ? '1' : '0';
        text += '\n';
    }
    return text;
}

// Writes each sequence as a header, builds a small program around it with a C and a C++ compiler,
// runs the program and compares what it prints with the frames that went in. The bit layout is
// thus checked by code that reads the header as firmware would, not by comparing header text.
TEST(CHeader, CompilesCleanAsCAndCxxAndDecodesToTheFrames)
{
    Frame full;
    full.cube.fill(1);
    // The longest duration 16 bits can hold, together with a picture whose bits are all set.
    full.durationMs = 65535;
    Frame corners{};
    // The first and last LED of the first and last group of eight. The decoder finds LED i in bit
    // i % 8 of byte i / 8, so 504 and 511 are bits 0 and 7 of byte 63, as 0 and 7 are of byte 0. A
    // mirrored or shifted layout would move them or lose them at the edge.
    corners.cube[0] = corners.cube[7] = corners.cube[504] = corners.cube[511] = 255;
    // The shortest duration a sequence accepts, as 0 is refused.
    corners.durationMs = 1;
    const struct
    {
        Sequence s;
        // The expected opening comment, with "frame" in the singular for one. The second total is
        // 65535 + 1 + 40 + 100 + 1234 = 66910, where the 100 is the default duration of Frame{}.
        // It exceeds 65535 on purpose: a sum kept in 16 bits would wrap to 1374.
        const char* firstLine;
    } sequences[] = {
        {Sequence({frameFrom(5, 100)}), "/* Vellmoor animation: 1 frame, 100 ms in all.\n"},
        {Sequence({full, corners, frameFrom(6, 40), Frame{}, frameFrom(7, 1234)}),
         "/* Vellmoor animation: 5 frames, 66910 ms in all.\n"},
    };
    for (const auto& [s, firstLine] : sequences) {
        // A fresh directory for each sequence, removed with its contents at the end of the pass,
        // so no header or program of the previous sequence can be picked up.
        QTemporaryDir dir;
        SequenceFormats::forFile(QStringLiteral("anim.h"))->write(s, dir.filePath("anim.h"));
        EXPECT_TRUE(readFile(dir.filePath("anim.h")).startsWith(firstLine));
        writeFile(dir.filePath("decode.c"), Decoder);
        // The compiler paths come in as macros from the build. The source file is named decode.c
        // for both, so the C++ run needs "-x c++" to have it taken as C++ regardless of that
        // ending.
        struct Compiler
        {
            QString program;
            QStringList flags;
        } compilers[] = {
            {QStringLiteral(VELLMOOR_C_COMPILER), {"-std=c99"}},
            {QStringLiteral(VELLMOOR_CXX_COMPILER), {"-x", "c++", "-std=c++11"}},
        };
        for (const Compiler& c : compilers) {
            const QString exe = dir.filePath("decode");
            const ProcessResult built =
                run(c.program, c.flags + QStringList{"-Wall", "-Wextra", "-Wpedantic", "-Werror",
                                                     "-o", exe, dir.filePath("decode.c")});
            // This has to stop the test. Both compilers write to the same program name, so after a
            // failed second build the program of the first would still be there, and running it
            // would seem to prove the header good for C++.
            ASSERT_EQ(built.exitCode, 0) << c.program.toStdString() << "\n"
                                         << built.err.toStdString();
            // -Werror already turns warnings into a failed build; an empty standard error also
            // rules out notes and other remarks that leave the exit code at 0.
            EXPECT_EQ(built.err, "") << "no warnings";
            const ProcessResult decoded = run(exe, {});
            ASSERT_EQ(decoded.exitCode, 0);
            EXPECT_EQ(decoded.out, expectedDecoding(s)) << c.program.toStdString();
        }
    }
}

// Two animations in one firmware: different prefixes, one kept in flash with bit 7 as
// column 0, the other as by default.
const char* const TwoHeaders = R"(#include <stdio.h>
#include "first.h"
#include "second.h"
#include "first.h"

int main(void)
{
    unsigned f, i;
    for (f = 0; f < FIRST_FRAME_COUNT; ++f) {
        printf("%u ", (unsigned)first_durations_ms[f]);
        for (i = 0; i < 512; ++i)
            putchar((first_frames[f][i / 8] >> (7 - i % 8)) & 1u ? '1' : '0');
        putchar('\n');
    }
    for (f = 0; f < SECOND_FRAME_COUNT; ++f) {
        printf("%u ", (unsigned)second_durations_ms[f]);
        for (i = 0; i < 512; ++i)
            putchar((second_frames[f][i / 8] >> (i % 8)) & 1u ? '1' : '0');
        putchar('\n');
    }
    return 0;
}
)";

// Puts two headers with different options into one source file and decodes both. The source
// includes first.h twice, which compiles only if the include guard works, because the arrays would
// otherwise be defined a second time. Different prefixes keep the two sets of names apart.
TEST(CHeader, TwoPrefixesWithProgmemAndMsbCompileIntoOneFileAsC89C99AndCxx)
{
    const Sequence a({frameFrom(11, 100), frameFrom(12, 250)});
    const Sequence b({frameFrom(13, 40)});
    QTemporaryDir dir;
    CHeaderFormat({.name = QStringLiteral("first"), .progmem = true, .msbFirst = true})
        .write(a, dir.filePath("first.h"));
    // Options not named here keep their defaults, so this header is the plain counterpart of the
    // first: no PROGMEM and bit 0 as the first column.
    CHeaderFormat({.name = QStringLiteral("second")}).write(b, dir.filePath("second.h"));
    const QByteArray first = readFile(dir.filePath("first.h"));
    EXPECT_TRUE(first.contains("#ifndef FIRST_ANIMATION_H\n"));
    // The AVR header is included only where __AVR__ is defined, which is why the same file can
    // also be built by the desktop compilers below.
    EXPECT_TRUE(first.contains("#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif\n"));
    EXPECT_TRUE(first.contains("static const uint8_t first_frames[FIRST_FRAME_COUNT][64] PROGMEM"));
    EXPECT_FALSE(readFile(dir.filePath("second.h")).contains("PROGMEM"));
    writeFile(dir.filePath("decode.c"), TwoHeaders);
    // C89 is the strictest of the three about the header's own text: with -pedantic and -Werror, a
    // // comment, for example, would stop the build.
    const QStringList standards[] = {{"-std=c89"}, {"-std=c99"}, {"-x", "c++", "-std=c++11"}};
    for (const QStringList& standard : standards) {
        // contains() on a string list compares whole elements, so it is the separate "c++" after
        // "-x" that selects the C++ compiler; "-std=c++11" alone would not match.
        const QString compiler = standard.contains("c++") ? QStringLiteral(VELLMOOR_CXX_COMPILER)
                                                          : QStringLiteral(VELLMOOR_C_COMPILER);
        const QString exe = dir.filePath("decode");
        const ProcessResult built =
            run(compiler, standard + QStringList{"-Wall", "-Wextra", "-pedantic", "-Werror", "-o",
                                                 exe, dir.filePath("decode.c")});
        // The program name is reused for each standard, so going on after a failed build would run
        // the program left by the previous one.
        ASSERT_EQ(built.exitCode, 0) << standard.join(' ').toStdString() << "\n"
                                     << built.err.toStdString();
        EXPECT_EQ(built.err, "");
        const ProcessResult decoded = run(exe, {});
        ASSERT_EQ(decoded.exitCode, 0);
        // The program prints the frames of the first header, then those of the second, and undoes
        // each header's bit order itself. The expected text is therefore in project-file order for
        // both, although the stored bytes are laid out differently.
        EXPECT_EQ(decoded.out, expectedDecoding(a) + expectedDecoding(b))
            << standard.join(' ').toStdString();
    }

    // One name for each way to be refused: empty, a leading digit, a leading double underscore, a
    // character outside letters, digits and underscores, and a space. The accepted name after the
    // loop shows that one leading underscore and a later digit are fine.
    for (const char* bad : {"", "2fast", "__x", "a-b", "snow man"})
        EXPECT_FALSE(CHeaderFormat::validName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(CHeaderFormat::validName(QStringLiteral("_show2")));
}

// Ground for the tests that run the converter as a separate process. GoogleTest makes a new
// fixture object for each test, so each one starts with an empty directory of its own, and files
// with the same name in different tests do not meet.
class Converter : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    static ProcessResult convert(const QStringList& arguments)
    {
        return run(QStringLiteral(VELLMOOR_CONVERT), arguments);
    }
    // LEDs are reduced to lit or dark so that a frame can be compared after a trip through a
    // format that tells no more than that. The durations matter to the tests as well: 100 + 300 +
    // 50 = 450 ms, and the last frame is shorter than a 100 ms step.
    const Sequence three{
        {litOrDark(frameFrom(1, 100)), litOrDark(frameFrom(2, 300)), litOrDark(frameFrom(3, 50))}};
    const Sequence one{{litOrDark(frameFrom(4, 80))}};
};

// The content expected of a .ledp file: the picture's raw bytes, without the duration. The length
// is passed explicitly because dark LEDs are zero bytes, which would otherwise end the array
// early.
QByteArray bytesOf(const Frame& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.cube.data()), CubeBytes);
}

// Converts along a chain, a.ledseq to b.fseq to c.ledseq, and takes the remaining outputs of the
// three-frame animation from c. The argument lists must run in this order, since later ones read
// what earlier ones wrote, and an error early in the chain shows up in the files after it.
TEST_F(Converter, ConvertsBetweenFormatsAndPicksTheFrameForALedp)
{
    LedseqFormat().write(three, path("a.ledseq"));
    LedseqFormat().write(one, path("one.ledseq"));
    for (const QStringList& args :
         {QStringList{path("a.ledseq"), path("b.fseq")},
          QStringList{path("b.fseq"), path("c.ledseq")}, QStringList{path("c.ledseq"), path("d.h")},
          QStringList{path("c.ledseq"), path("e.ledp"), "--frame", "2"},
          QStringList{path("c.ledseq"), path("f.LEDP")},
          // The first and the last frame are frames too.
          QStringList{path("c.ledseq"), path("g.ledp"), "--frame", "3"},
          QStringList{"--frame", "1", path("one.ledseq"), path("h.ledp")},
          // "--" ends the options, as for any command.
          QStringList{"--frame", "3", "--", path("c.ledseq"), path("i.ledp")}}) {
        const ProcessResult r = convert(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(r.out + r.err, "") << "quiet when it works";
    }
    // Equal bytes at the end of the chain mean that pictures and durations both survived the .fseq
    // in between.
    EXPECT_EQ(readFile(path("c.ledseq")), readFile(path("a.ledseq")));
    // The expected header is made with default options and without any file name, so the prefix
    // must not depend on the output being called d.h.
    EXPECT_EQ(readFile(path("d.h")), CHeaderFormat::toBytes(three));
    // --frame counts from 1 while frame() counts from 0, so "--frame 2" is frame(1).
    EXPECT_EQ(readFile(path("e.ledp")), bytesOf(three.frame(1)));
    // Without --frame the first frame is taken. The ending in capitals must be recognised too.
    EXPECT_EQ(readFile(path("f.LEDP")), bytesOf(three.frame(0)));
    EXPECT_EQ(readFile(path("g.ledp")), bytesOf(three.frame(2)));
    EXPECT_EQ(readFile(path("h.ledp")), bytesOf(one.frame(0)));
    EXPECT_EQ(readFile(path("i.ledp")), bytesOf(three.frame(2)));
}

// Runs the converter on input it must refuse and compares the whole of standard error, so an extra
// line or a changed word fails. Each case also checks that no output file was created or altered.
TEST_F(Converter, BadInputWritesNothingAndSaysWhyInOneEnglishLine)
{
    LedseqFormat().write(three, path("three.ledseq"));
    LedseqFormat().write(one, path("one.ledseq"));
    // The length is given because the bytes contain zeros; taken as a plain C string, the array
    // would end at the first of them.
    writeFile(path("empty.ledseq"), QByteArray("VLSQ\x01\0\0\0\0\0\0\0", 12));
    // One byte short of the 512 a project file must have, the nearest size that has to be refused.
    writeFile(path("short.ledp"), QByteArray(511, '\x01'));
    // The hint closes the messages about a wrong command line, which exit with 1. Files or frames
    // that cannot be used exit with 2 and give the reason alone.
    const QString tryHelp = QStringLiteral("Try 'vellmoor-convert --help'.\n");
    struct Case
    {
        QStringList args;
        int exitCode;
        QString message; // the whole standard error
    } cases[] = {
        {{path("empty.ledseq"), path("out.ledp")},
         2,
         QStringLiteral("vellmoor-convert: Cannot read %1: it holds no frames\n")
             .arg(path("empty.ledseq"))},
        {{path("missing.ledseq"), path("out.ledp")},
         2,
         QStringLiteral("vellmoor-convert: Cannot read %1: No such file or directory\n")
             .arg(path("missing.ledseq"))},
        {{path("short.ledp"), path("out.ledseq")},
         2,
         QStringLiteral("vellmoor-convert: Cannot read %1: the file holds 511 bytes, not the 512 "
                        "of a project file\n")
             .arg(path("short.ledp"))},
        {{path("three.ledseq"), path("out.ledp"), "--frame", "4"},
         2,
         QStringLiteral("vellmoor-convert: Cannot take frame 4 of %1: it holds 3 frames\n")
             .arg(path("three.ledseq"))},
        {{path("one.ledseq"), path("out.ledp"), "--frame", "2"},
         2,
         QStringLiteral("vellmoor-convert: Cannot take frame 2 of %1: it holds 1 frame\n")
             .arg(path("one.ledseq"))},
        {{path("three.ledseq"), path("out.txt")},
         2,
         QStringLiteral("vellmoor-convert: Cannot write %1: the name must end in .ledseq, .ledp, "
                        ".fseq, .h\n")
             .arg(path("out.txt"))},
        {{path("anim.h"), path("out.ledp")},
         2,
         QStringLiteral("vellmoor-convert: Cannot read %1: the name must end in .ledseq, .ledp, "
                        ".fseq\n")
             .arg(path("anim.h"))},
        {{path("three.ledseq")},
         1,
         "vellmoor-convert: needs an input and an output file\n" + tryHelp},
        {{path("three.ledseq"), path("out.ledp"), path("more.ledp")},
         1,
         QStringLiteral("vellmoor-convert: unexpected argument '%1' after the input and output "
                        "files\n")
                 .arg(path("more.ledp")) +
             tryHelp},
        // Past "--" everything is a file name, "--" itself included.
        {{path("three.ledseq"), "--", path("out.ledp"), "--"},
         1,
         "vellmoor-convert: unexpected argument '--' after the input and output files\n" + tryHelp},
        {{"--", path("three.ledseq"), path("out.ledp"), "--frame"},
         1,
         "vellmoor-convert: unexpected argument '--frame' after the input and output files\n" +
             tryHelp},
        {{path("three.ledseq"), path("out.ledp"), "-x"},
         1,
         "vellmoor-convert: unknown option '-x'\n" + tryHelp},
        {{path("three.ledseq"), path("out.ledp"), "--frame", "1", "--frame", "2"},
         1,
         "vellmoor-convert: --frame may be given only once\n" + tryHelp},
        {{path("three.ledseq"), path("out.fseq"), "--frame", "1"},
         1,
         "vellmoor-convert: --frame applies only to a .ledp output\n" + tryHelp},
        {{path("three.ledseq"), path("out.ledp"), "--frame"},
         1,
         "vellmoor-convert: --frame needs a number\n" + tryHelp},
        {{path("three.ledseq"), path("out.ledp"), "--frame", "0"},
         1,
         "vellmoor-convert: --frame needs a number from 1, not '0'\n" + tryHelp},
        {{path("three.ledseq"), path("out.ledp"), "--frame", "two"},
         1,
         "vellmoor-convert: --frame needs a number from 1, not 'two'\n" + tryHelp},
    };
    for (const Case& c : cases) {
        // Written anew before every case, so that damage done by one case is blamed on that case
        // and not on those after it.
        writeFile(path("out.ledp"), "previous");
        const ProcessResult r = convert(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err), c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(path("out.ledp")), "previous") << "the output stays untouched";
        // The test itself creates none of these three names, so their mere existence means a
        // refused conversion left something behind.
        EXPECT_FALSE(QFileInfo::exists(path("out.fseq")));
        EXPECT_FALSE(QFileInfo::exists(path("out.txt")));
        EXPECT_FALSE(QFileInfo::exists(path("out.ledseq")));
    }
}

// Follows the .fseq options into the header bytes, reads the file back with and without the same
// channel map, and then checks the note about short frames and the refusal of bad values.
TEST_F(Converter, FseqOptionsShapeTheFileAndReadItBack)
{
    LedseqFormat().write(three, path("a.ledseq"));
    // Kept in one list because the reading command must repeat exactly what the writing command
    // used.
    const QStringList map{"--rgb", "--start-channel", "3", "--order", "fbl-YXz"};
    ProcessResult r =
        convert(QStringList{path("a.ledseq"), path("b.fseq"), "--step", "100", "--zstd"} + map);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out + r.err, "");
    const QByteArray file = readFile(path("b.fseq"));
    const auto* d = reinterpret_cast<const std::uint8_t*>(file.constData());
    // The channel count, low byte first. Starting at channel 3 leaves 2 channels unused, and 512
    // LEDs with 3 channels each need 1536, so the count is 1538, stored as 2 and 6. The shift
    // binds tighter than the |, so no parentheses are needed.
    EXPECT_EQ(d[10] | d[11] << 8, 2 + 1536);
    // The steps start at 0, 100, 200, 300 and 400 ms, and the last of them is begun but not filled
    // by the animation.
    EXPECT_EQ(d[14], 5); // 450 ms in steps of 100 ms
    EXPECT_EQ(d[18], 100);
    // The compression field, here set by --zstd; the uncompressed .fseq in the effects test has 0
    // in this place.
    EXPECT_EQ(d[20], 1);

    // The same map reads it back; the 50 ms frame takes the step starting at 400 ms.
    r = convert(QStringList{path("b.fseq"), path("c.ledseq")} + map);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The step at 0 ms gives the first frame its 100 ms, and those at 100, 200 and 300 ms give the
    // second its 300 ms. The third comes back with 100 ms instead of 50, because a step cannot be
    // shorter than 100 ms in this file.
    EXPECT_EQ(LedseqFormat().read(path("c.ledseq")),
              Sequence({three.frame(0), three.frame(1), {three.frame(2).cube, 100}}));
    // Through today's order the LEDs land elsewhere.
    r = convert(QStringList{path("b.fseq"), path("d.ledseq"), "--rgb", "--start-channel", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_NE(LedseqFormat().read(path("d.ledseq")).frame(0), three.frame(0));

    // Frames shorter than the step are left out with a note.
    LedseqFormat().write(Sequence({litOrDark(frameFrom(1, 50)), litOrDark(frameFrom(2, 30)),
                                   litOrDark(frameFrom(3, 20))}),
                         path("short.ledseq"));
    r = convert({path("short.ledseq"), path("e.fseq"), "--step", "100"});
    // Leaving frames out is reported but is not an error. The three frames last 50 + 30 + 20 = 100
    // ms, which is a single step; it shows the first frame, and the other two are the ones counted
    // in the note.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.err),
              QStringLiteral("vellmoor-convert: note: 2 frames shorter than the 100 ms step were "
                             "left out of %1\n")
                  .arg(path("e.fseq")));

    const QString tryHelp = QStringLiteral("Try 'vellmoor-convert --help'.\n");
    const struct
    {
        // The step values 9 and 101 lie just outside the accepted 10 to 100, and channel 0 just
        // below the first channel, so a limit that is off by one is noticed.
        QStringList args;
        QString message;
    } bad[] = {
        {{"--step", "9"}, "--step needs a number from 10 to 100, not '9'"},
        {{"--step", "101"}, "--step needs a number from 10 to 100, not '101'"},
        {{"--step"}, "--step needs a number of milliseconds"},
        {{"--zstd", "--zstd"}, "--zstd may be given only once"},
        {{"--start-channel", "0"}, "--start-channel needs a number from 1 to 65536, not '0'"},
        {{"--order", "ftl-xyZ"},
         "--order needs a corner and three axes such as ftl-xyz or fbl-YXz, not 'ftl-xyZ'"},
    };
    for (const auto& c : bad) {
        // Input and output are ones that would work by themselves, so the added option is the sole
        // cause of the refusal.
        r = convert(QStringList{path("a.ledseq"), path("x.fseq")} + c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err), "vellmoor-convert: " + c.message + "\n" + tryHelp);
    }
    r = convert({path("a.ledseq"), path("x.ledp"), "--zstd"});
    EXPECT_EQ(QString::fromUtf8(r.err),
              "vellmoor-convert: --step and --zstd apply only to an .fseq output\n" + tryHelp);
    r = convert({path("a.ledseq"), path("x.ledp"), "--rgb"});
    EXPECT_EQ(QString::fromUtf8(r.err),
              "vellmoor-convert: --start-channel, --rgb and --order apply only to an .fseq "
              "file\n" +
                  tryHelp);
    EXPECT_FALSE(QFileInfo::exists(path("x.fseq")));
    EXPECT_FALSE(QFileInfo::exists(path("x.ledp")));
}

// Checks the colour given with --rgb= channel by channel in the written file, then that the
// picture can be read back without naming the colour, and last the values and combinations that
// are refused.
TEST_F(Converter, RgbWithAColourWritesItForLitLedsAndRefusesAnythingElse)
{
    LedseqFormat().write(three, path("a.ledseq"));
    ProcessResult r =
        convert({path("a.ledseq"), path("b.fseq"), "--rgb=255,128,0", "--start-channel", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray file = readFile(path("b.fseq"));
    const auto* d = reinterpret_cast<const std::uint8_t*>(file.constData());
    // Stops the test before the bytes below are indexed if the file is too short to hold them.
    ASSERT_GT(file.size(), 32);
    // Starting at channel 2 leaves one channel unused ahead of the 1536 of the LEDs, hence 1537.
    EXPECT_EQ(d[10] | d[11] << 8, 1 + 1536);
    // The first step, channel 1 first: outside the map, then three channels per LED in
    // today's order.
    QByteArray expected(1, '\0');
    // The colour 255,128,0 is the bytes ff 80 00. The last one is zero, so the array needs its
    // explicit length of 3 to keep it.
    for (const auto led : three.frame(0).cube)
        expected += led ? QByteArray("\xff\x80\x00", 3) : QByteArray(3, '\0');
    // Bytes 4 and 5 give the offset of the channel data, low byte first. The data can be compared
    // directly because --zstd was not given; the 1537 bytes compared are the whole first step.
    EXPECT_EQ(file.mid(d[4] | d[5] << 8, expected.size()), expected);
    // Reading takes any colour as lit.
    r = convert({path("b.fseq"), path("c.ledseq"), "--rgb", "--start-channel", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LedseqFormat().read(path("c.ledseq")).frame(0), three.frame(0));

    const QString tryHelp = QStringLiteral("Try 'vellmoor-convert --help'.\n");
    // The common beginning of the colour messages; each case adds the refused value in quotes,
    // which for "--rgb=" is an empty pair.
    const QString needs = QStringLiteral("--rgb= needs a colour as three numbers from 0 to 255 "
                                         "such as 255,128,0, not ");
    const struct
    {
        QStringList args;
        QString message;
    } bad[] = {
        {{path("a.ledseq"), path("x.fseq"), "--rgb=255,128"}, needs + "'255,128'"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb=256,0,0"}, needs + "'256,0,0'"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb=-1,0,0"}, needs + "'-1,0,0'"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb=1,2,3,4"}, needs + "'1,2,3,4'"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb=red"}, needs + "'red'"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb="}, needs + "''"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb", "--rgb=1,2,3"},
         "--rgb may be given only once"},
        {{path("a.ledseq"), path("x.fseq"), "--rgb=1,2,3", "--rgb"},
         "--rgb may be given only once"},
        {{path("b.fseq"), path("x.ledseq"), "--rgb=1,2,3"},
         "the colour of --rgb=R,G,B applies only to an .fseq output"},
        {{path("a.ledseq"), path("x.h"), "--rgb=1,2,3"},
         "--start-channel, --rgb and --order apply only to an .fseq file"},
    };
    for (const auto& c : bad) {
        r = convert(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err), "vellmoor-convert: " + c.message + "\n" + tryHelp);
    }
    for (const char* name : {"x.fseq", "x.ledseq", "x.h"})
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name;
}

// An effect's output options work word for word as a file's: the effect's frames written
// with them equal the same frames converted from a file with them.
TEST_F(Converter, EffectsTakeTheOutputOptionsAsAFileDoes)
{
    // Six frames of 30 ms, 180 ms in all. The numbers of dropped frames in the table below follow
    // from these values and have to be worked out again if they change.
    const QStringList effect{"--effect", "plane", "--frames", "6", "--duration", "30"};
    ProcessResult r = convert(effect + QStringList{path("frames.ledseq")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The header's unique id is the time of writing.
    const auto withoutId = [](const QByteArray& fseq) { return fseq.left(24) + fseq.mid(32); };
    const struct
    {
        const char* out;
        QStringList options;
        QByteArray header; // the file's first bytes, for an .fseq its step time, compression
        const char* part;  // and, in a header, a line it holds
        // With 40 ms steps the starts 0, 40, 80, 120 and 160 ms fall in frames 1, 2, 3, 5 and 6,
        // so one frame is left out. With 100 ms steps the starts 0 and 100 ms reach frames 1 and
        // 4, so four are.
        int dropped;       // frames left out, named in the note
    } cases[] = {
        {"a.fseq",
         {"--step", "40", "--zstd", "--rgb=0,255,0", "--order", "fbl-YXz", "--start-channel", "5"},
         QByteArray("\x28\x00\x01", 3),
         "",
         1},
        {"b.fseq", {"--step", "100"}, QByteArray("\x64\x00\x00", 3), "", 4},
        {"c.h",
         {"--name", "snow", "--progmem", "--bit-order", "msb"},
         {},
         "static const uint8_t snow_frames[SNOW_FRAME_COUNT][64] PROGMEM",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const QString fromEffect = path(c.out);
        // The prefix puts the file made from frames.ledseq beside the one made directly from the
        // effect, so neither overwrites the other and both can be compared.
        const QString fromFile = path("file-") + QLatin1String(c.out);
        const ProcessResult e = convert(effect + QStringList{fromEffect} + c.options);
        const ProcessResult f = convert(QStringList{path("frames.ledseq"), fromFile} + c.options);
        ASSERT_EQ(e.exitCode, 0) << e.err.toStdString();
        ASSERT_EQ(f.exitCode, 0) << f.err.toStdString();
        const QByteArray written = readFile(fromEffect);
        if (QByteArray(c.out).endsWith(".fseq")) {
            // The two files come from separate runs, so their ids may differ; the eight bytes from
            // offset 24 are cut from both before comparing.
            EXPECT_EQ(withoutId(written), withoutId(readFile(fromFile)));
            // Three bytes from offset 18: the step time, low byte first, and the compression. For
            // 40 ms with --zstd they are 28 00 01.
            EXPECT_EQ(written.mid(18, 3), c.header);
        } else {
            EXPECT_EQ(written, readFile(fromFile));
            EXPECT_TRUE(written.contains(c.part));
        }
        // The step shown in the note is taken from options[1], so a case that drops frames must
        // list --step and its value first. With nothing dropped the string is null, which Qt
        // treats as equal to the empty standard error.
        const QString note =
            c.dropped == 0
                ? QString()
                : QStringLiteral("vellmoor-convert: note: %1 frame%2 shorter than the %3 ms step "
                                 "%4 left out of %5\n")
                      .arg(c.dropped)
                      .arg(c.dropped == 1 ? "" : "s")
                      .arg(c.options[1])
                      .arg(c.dropped == 1 ? "was" : "were", fromEffect);
        EXPECT_EQ(QString::fromUtf8(e.err), note);
        EXPECT_EQ(e.out, "");
    }

    const QString tryHelp = QStringLiteral("Try 'vellmoor-convert --help'.\n");
    const struct
    {
        const char* out;
        QStringList options;
        QString message;
    } bad[] = {
        {"x.ledseq", {"--zstd"}, "--step and --zstd apply only to an .fseq output"},
        {"x.h", {"--rgb"}, "--start-channel, --rgb and --order apply only to an .fseq file"},
        {"x.fseq",
         {"--name", "snow"},
         "--name, --progmem and --bit-order apply only to a .h output"},
        {"x.fseq", {"--step", "5"}, "--step needs a number from 10 to 100, not '5'"},
        {"x.fseq",
         {"--rgb=red"},
         "--rgb= needs a colour as three numbers from 0 to 255 such as 255,128,0, not 'red'"},
        {"x.h",
         {"--name", "9lives"},
         "--name needs a C identifier (letters, digits and underscores, not starting with a "
         "digit or \"__\"), not '9lives'"},
        {"x.h", {"--progmem", "--progmem"}, "--progmem may be given only once"},
    };
    // An effect has no input file, yet the wording and the exit code must be the ones a file
    // conversion gives for the same wrong option.
    for (const auto& c : bad) {
        r = convert(effect + QStringList{path(c.out)} + c.options);
        EXPECT_EQ(r.exitCode, 1) << c.options.join(' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err), "vellmoor-convert: " + c.message + "\n" + tryHelp);
        EXPECT_FALSE(QFileInfo::exists(path(c.out))) << c.out;
    }
}

TEST_F(Converter, HeaderOptionsReachTheHeader)
{
    LedseqFormat().write(three, path("a.ledseq"));
    ProcessResult r = convert(
        {path("a.ledseq"), path("b.h"), "--name", "snow", "--progmem", "--bit-order", "msb"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each command-line option is matched with the field it must set: --name with name, --progmem
    // with progmem, and --bit-order msb with msbFirst. The layout these produce is tested by
    // compiling it in the CHeader tests, so equal bytes are enough here.
    EXPECT_EQ(readFile(path("b.h")),
              CHeaderFormat::toBytes(
                  three, {.name = QStringLiteral("snow"), .progmem = true, .msbFirst = true}));
    const QString tryHelp = QStringLiteral("Try 'vellmoor-convert --help'.\n");
    const struct
    {
        QStringList args;
        QString message;
    } bad[] = {
        {{path("b.h"), "--name", "9lives"},
         "--name needs a C identifier (letters, digits and underscores, not starting with a "
         "digit or \"__\"), not '9lives'"},
        {{path("b.h"), "--bit-order", "middle"}, "--bit-order needs msb or lsb, not 'middle'"},
        {{path("b.h"), "--progmem", "--progmem"}, "--progmem may be given only once"},
        {{path("b.fseq"), "--progmem"},
         "--name, --progmem and --bit-order apply only to a .h output"},
    };
    for (const auto& c : bad) {
        r = convert(QStringList{path("a.ledseq")} + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err), "vellmoor-convert: " + c.message + "\n" + tryHelp);
    }
}

// Overwrites an existing file on a disk without free space and expects the old content to survive
// under both of its names. The order of the setup matters: the target and its second name must
// exist before the disk is filled, and the long input lies in the ordinary temporary directory,
// where there is still room.
TEST_F(Converter, AFullDiskExitsWith2AndLeavesAHardLinkedTargetWhole)
{
    // A small file system of its own, so that filling it disturbs nothing else. Where it cannot be
    // mounted, the test is skipped with the reason instead of failing.
    SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    // The old target takes one block; the new animation needs several.
    const QString target = disk.file(QStringLiteral("show.ledseq"));
    LedseqFormat().write(one, target);
    const QByteArray old = readFile(target);
    ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(disk.file(QStringLiteral("copy.ledseq"))).constData()),
              0);
    ASSERT_TRUE(disk.fill());
    LedseqFormat().write(Sequence(std::vector<Frame>(20, one.frame(0))), path("long.ledseq"));

    const ProcessResult r = convert({path("long.ledseq"), target});
    EXPECT_EQ(r.exitCode, 2);
    // The reason is the system's own text for the error, so this comparison relies on the
    // environment that run() sets for the child.
    EXPECT_EQ(
        QString::fromUtf8(r.err),
        QStringLiteral("vellmoor-convert: Cannot write %1: No space left on device\n").arg(target));
    EXPECT_EQ(readFile(target), old);
    // The second name leads to the same file on disk, so it would reveal a write into the old
    // content even if the target's name had since been given to another file.
    EXPECT_EQ(readFile(disk.file(QStringLiteral("copy.ledseq"))), old);
}

// Help that was asked for goes to standard output with exit code 0, unlike the messages about
// wrong usage. The leading newline and two spaces in the searched texts tie each option to the
// start of its own line, so a mention within a sentence does not count.
TEST_F(Converter, HelpListsTheFormats)
{
    const ProcessResult r = convert({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("Usage: vellmoor-convert IN OUT [--frame K]\n"));
    EXPECT_TRUE(r.out.contains("OUT  .ledseq, .ledp, .fseq, .h\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n  --         ends the options")) << r.out.toStdString();
    for (const char* option :
         {"\n  --step MS", "\n  --zstd", "\n  --start-channel N", "\n  --rgb", "\n  --rgb=R,G,B",
          "\n  --order ORDER", "\n  --name PREFIX", "\n  --progmem", "\n  --bit-order msb"})
        EXPECT_TRUE(r.out.contains(option)) << option;
    EXPECT_EQ(r.err, "");
}

// Writes a file with a map unlike the default one, then reads it with no map options, with one
// option at a time, and with the full map repeated. Steps of 50 ms divide the durations 100, 300
// and 50 exactly, so whole frames can be compared, durations included.
TEST_F(Converter, AnFseqReadsBackThroughTheMapItCarriesUnlessTheCommandNamesOne)
{
    LedseqFormat().write(three, path("a.ledseq"));
    ProcessResult r = convert({path("a.ledseq"), path("b.fseq"), "--rgb", "--start-channel", "10",
                               "--order", "fbl-YXz", "--step", "50"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // No map options: the file's own map.
    r = convert({path("b.fseq"), path("c.ledseq")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LedseqFormat().read(path("c.ledseq")).frames(), three.frames());
    // Map options on the input win over the file's, each of the three alone too.
    const QStringList named[] = {{"--order", "ftl-xyz"}, {"--start-channel", "1"}, {"--rgb"}};
    // Naming one option sets the file's whole map aside. "--rgb" alone shows this: the file was
    // already written with --rgb, so if just that part were replaced, the start channel 10 and the
    // order would still come from the file and the frames would read back unchanged.
    for (const QStringList& options : named) {
        SCOPED_TRACE(options.join(' ').toStdString());
        r = convert(QStringList{path("b.fseq"), path("d.ledseq")} + options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_NE(LedseqFormat().read(path("d.ledseq")).frames(), three.frames());
    }
    r = convert(
        {path("b.fseq"), path("e.ledseq"), "--rgb", "--start-channel", "10", "--order", "fbl-YXz"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(LedseqFormat().read(path("e.ledseq")).frames(), three.frames());
}

} // namespace
