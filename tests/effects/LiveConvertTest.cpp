// vellmoor-convert's live effects, run as a build script runs them, on a sound made here.
#include "LedseqFormat.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one program run left behind; the tests compare all three fields exactly or in part.
struct Result
{
    // Stays -1 when the program hangs, crashes or cannot start, so a comparison with 0 or 2 fails
    // as well.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends, for at most two minutes. A bad end is recorded as a non-fatal
// failure, and the caller gets a Result with empty output.
Result run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    Result r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(LiveConvert, RendersASongsLengthWithTheSongKept)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("song.wav");
    // 2.03 s: kicks at 120 BPM on a hum.
    ASSERT_EQ(run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "2.03", "sine",
                          "55", "sine", "880", "tremolo", "2", "100"})
                  .exitCode,
              0);
    const QString out = dir.filePath("columns.ledseq");
    const Result r =
        run(VELLMOOR_CONVERT, {"--effect", "columns", "--sound", song, "--duration", "50", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Sequence written = LedseqFormat::fromBytes(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    ASSERT_EQ(written.count(), 41); // 40 × 50 ms and the last 30 ms
    // The sum tells a shortened last frame from a padded one: 40 × 50 + 30 is 2030 ms, while 41
    // full frames would be 2050.
    int total = 0;
    int lit = 0;
    for (int k = 0; k < written.count(); ++k) {
        total += written.frame(k).durationMs;
        for (auto v : written.frame(k).cube.bytes())
            lit += v != 0;
    }
    EXPECT_EQ(total, 2030);
    EXPECT_GT(lit, 0);
    EXPECT_TRUE(written.soundPath().endsWith("song.wav")) << written.soundPath().toStdString();

    // Both strings pad the name to eleven characters. If the padding changed, the check for rain
    // would pass without meaning anything, but the one for columns would fail.
    const Result list = run(VELLMOOR_CONVERT, {"--list-effects"});
    EXPECT_TRUE(list.out.contains("columns    [needs --sound]"));
    EXPECT_FALSE(list.out.contains("rain       [needs --sound]"));

    const Result noSound = run(VELLMOOR_CONVERT, {"--effect", "strobe", out});
    EXPECT_EQ(noSound.exitCode, 2);
    EXPECT_EQ(noSound.err, "vellmoor-convert: strobe: it follows sound; give it --sound SONG\n");
    // Nothing creates none.wav in the temporary directory, so this covers a sound path that does
    // not exist.
    const Result badSound =
        run(VELLMOOR_CONVERT, {"--effect", "pulse", "--sound", dir.filePath("none.wav"), out});
    EXPECT_EQ(badSound.exitCode, 2);
}

} // namespace
