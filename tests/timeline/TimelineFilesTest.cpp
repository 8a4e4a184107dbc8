// The animation window's files: open (a fresh history, nothing half-loaded), save and export,
// each through the dialogs and the program's error box.
#include "TimelineFixture.h"

#include "AppSettings.h"
#include "CHeaderFormat.h"
#include "FseqFormat.h"
#include "LedseqFormat.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Takes sequences to disk and back through the window's buttons, with the dialogs answered from a
// script. A test fills in the file, filter or answer to be chosen, clicks, and then examines the
// recorded requests and messages, the files in a temporary folder and the sequence in memory.
// Answers must be set before the click, because the results are checked as soon as it returns.
// Requests pile up until cleared, so their indexes follow the order of clicks within a test.
class TimelineFilesTest : public TimelineFixture
{
protected:
    QTemporaryDir dir;

    // The file closes on return, so the path handed back is ready to open. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that is missing or cannot be opened reads as empty, which then fails the comparison
    // with the expected bytes.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void open(const QString& path)
    {
        // Whatever was edited before is thrown away when the question comes.
        dialogs.choices = {1};
        dialogs.chosenFiles = {path};
        t->ButtonOpen->click();
    }
};

TEST_F(TimelineFilesTest, OpeningAnyReadableFormatStartsAFreshHistoryAndShowsTheFirstFrame)
{
    openTimeline();
    // Three different durations show up a reader that mixes frames or falls back to a default. The
    // FSEQ case below is written with a 1 ms step so that 20 ms survives exactly; the 25 ms
    // default could not hold it.
    const Sequence three = [] {
        Sequence s = sequenceOf(3, 100);
        s.setDuration(1, 20);
        s.setDuration(2, 500);
        return s;
    }();
    const struct
    {
        const char* name;
        QByteArray bytes;
        Sequence expected;
    } cases[] = {
        {"show.ledseq", LedseqFormat::toBytes(three), three},
        {"show.fseq", FseqFormat::toBytes(three, 1), three},
        {"one.ledp", QByteArray(reinterpret_cast<const char*>(patternFor(4).data()), CubeBytes),
         Sequence({{patternFor(4), 100}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first selects the second frame and makes an edit, so that the checks for
        // selection 0 and an empty history prove a reset and don't merely find the starting state.
        setSequence(sequenceOf(2, 60));
        clickFrame(1);
        t->ButtonNewFrame->click();
        ASSERT_GT(undoStack().count(), 0);
        open(writeFile(c.name, c.bytes));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(sequence().frames(), c.expected.frames());
        EXPECT_EQ(sequence().selected(), 0);
        expectEditorShowsSelectedFrame();
        // The opened file is a document of its own: nothing undoes into the one before.
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(t->UndoAction->text(), "&Undo") << "the old document's steps are gone";
        // With the history empty, triggering Undo must leave the opened frames as they are.
        t->UndoAction->trigger();
        EXPECT_EQ(sequence().frames(), c.expected.frames());
        expectEditorShowsSelectedFrame();
    }
    const auto& request = dialogs.fileRequests.back();
    EXPECT_EQ(request.kind, FileDialog::Kind::Open);
    EXPECT_EQ(request.filter, SequenceFormats::dialogFilter(SequenceFormats::readers()));
    EXPECT_TRUE(request.filter.contains("*.ledseq") && request.filter.contains("*.fseq") &&
                request.filter.contains("*.ledp"));
}

TEST_F(TimelineFilesTest, ABadFileGetsTheErrorBoxWithItsReasonAndChangesNothing)
{
    openTimeline();
    QByteArray zeroDuration = LedseqFormat::toBytes(sequenceOf(2, 100));
    zeroDuration[LedseqFormat::HeaderBytes] = 0; // the first frame's duration, low byte
    zeroDuration[LedseqFormat::HeaderBytes + 1] = 0;
    // Only the 12 header bytes are kept and the frame count, 1 before, is set to 0. No frame data
    // is left that could be reported in its place.
    QByteArray zeroFrames = LedseqFormat::toBytes(sequenceOf(1, 100)).left(12);
    zeroFrames[8] = 0;
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* reasonPart;
    } cases[] = {
        {"short.ledseq", QByteArray("VLSQ\x01", 5), "shorter than the 12-byte header"},
        {"magic.ledseq", QByteArray("XLSQ") + LedseqFormat::toBytes(sequenceOf(1, 100)).mid(4),
         "does not start with \"VLSQ\""},
        {"none.ledseq", zeroFrames, "it holds no frames"},
        {"zero.ledseq", zeroDuration, "frame 1 has a duration of 0 ms"},
        {"trailing.ledseq", LedseqFormat::toBytes(sequenceOf(1, 100)) + "x",
         "1 byte follows the last frame"},
        {"short.fseq", QByteArray("PSEQ", 4), "shorter than the 32-byte FSEQ header"},
        {"missing.ledp", {}, "No such file or directory"}, // never written
        {"empty.ledp", QByteArray(""), "the file holds 0 bytes, not the 512 of a project file"},
        {"short.ledp", QByteArray(511, '\x01'), "holds 511 bytes, not the 512"},
        {"long.ledp", QByteArray(513, '\x01'), "the file is larger than 512 bytes"},
        {"notes.txt", QByteArray("hello"), "the name must end in"},
    };
    setSequence(sequenceOf(2, 70));
    w->ButtonLEDOn->click();
    // The snapshots are taken once, after the edit, so damage done by any case shows against the
    // same state.
    const Sequence before = sequence();
    const CubeBuffer editor = EditCube;
    const int steps = undoStack().count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        // A null array means the file is not to exist, while QByteArray("") is empty but not null
        // and is written with 0 bytes. That keeps the missing file apart from the empty one.
        const QString path = c.bytes.isNull() ? dir.filePath(c.name) : writeFile(c.name, c.bytes);
        open(path);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const auto& box = dialogs.messages[0];
        EXPECT_EQ(box.caption, AppTitle);
        EXPECT_EQ(box.icon, MessageIcon::Error);
        // The file by name and a reason after it.
        EXPECT_TRUE(box.text.contains(path)) << box.text.toStdString();
        // More than three characters must follow the path, so a separator alone does not pass for
        // a reason.
        EXPECT_GT(box.text.size(), box.text.indexOf(path) + path.size() + 3)
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.reasonPart))) << box.text.toStdString();
        EXPECT_EQ(sequence(), before);
        EXPECT_EQ(EditCube, editor);
        EXPECT_EQ(undoStack().count(), steps);
    }
}

TEST_F(TimelineFilesTest, SaveWritesTheSequenceFileAndExportFollowsTheChosenFilter)
{
    openTimeline();
    Sequence s = sequenceOf(3, 100);
    s.setDuration(2, 30);
    setSequence(s);

    dialogs.chosenFiles = {dir.filePath("show")};
    t->ButtonSave->click();
    EXPECT_EQ(readFile(dir.filePath("show.ledseq")), LedseqFormat::toBytes(s));
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].kind, FileDialog::Kind::Save);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "Vellmoor animation|*.ledseq");
    EXPECT_TRUE(dialogs.fileRequests[0].options.testFlag(FileDialog::Option::OverwritePrompt));

    // The export's format is the filter's, and a bare name gets the filter's extension.
    dialogs.chosenFiles = {dir.filePath("firmware"), dir.filePath("player")};
    // Filter indexes count from one: 1 is the C header, 2 is FSEQ. The two files and two filters
    // are used up in order, one pair for each click.
    dialogs.chosenFilters = {1, 2};
    t->ButtonExport->click();
    t->ButtonExport->click();
    EXPECT_EQ(dialogs.fileRequests[1].filter,
              "C header for firmware|*.h|FSEQ sequence (xLights, FPP)|*.fseq");
    EXPECT_EQ(readFile(dir.filePath("firmware.h")), CHeaderFormat::toBytes(s));
    const QByteArray fseq = readFile(dir.filePath("player.fseq"));
    // Stops here if the export wrote nothing, before the bytes go to the parser.
    ASSERT_FALSE(fseq.isEmpty());
    // At the default 25 ms step the 30 ms frame takes the steps at 200 and 225 ms.
    Sequence stepped = s;
    // The two 100 ms frames fill four steps each and come back unchanged; only the last one grows.
    stepped.setDuration(2, 50);
    EXPECT_EQ(FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(fseq.constData()),
                                    static_cast<std::size_t>(fseq.size()))
                  .frames(),
              stepped.frames());

    // A typed extension of the other export format wins over the filter: no C text in an
    // .fseq file that Open would then refuse.
    dialogs.chosenFiles = {dir.filePath("typed.fseq")};
    dialogs.chosenFilters = {1};
    t->ButtonExport->click();
    const QByteArray typed = readFile(dir.filePath("typed.fseq"));
    ASSERT_TRUE(typed.startsWith("PSEQ")) << typed.left(40).toStdString();
    EXPECT_EQ(FseqFormat::fromBytes(reinterpret_cast<const std::uint8_t*>(typed.constData()),
                                    static_cast<std::size_t>(typed.size()))
                  .frames(),
              stepped.frames());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(undoStack().count(), 0) << "saving is no edit";

    // Frames shorter than the step that show in no step are counted in a note.
    Sequence blink = sequenceOf(4, 10);
    setSequence(blink);
    dialogs.chosenFiles = {dir.filePath("blink.fseq")};
    t->ButtonExport->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(dialogs.messages[0].text, "2 frames shorter than the 25 ms step were left out");
    // Cleared so that the count of one below belongs to the failed write alone.
    dialogs.messages.clear();
    setSequence(s);

    // A write that fails is reported, and the sequence stays.
    dialogs.chosenFiles = {QStringLiteral("/nonexistent/vellmoor/x.ledseq")};
    t->SaveAsAction->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(sequence(), s);
}

TEST_F(TimelineFilesTest, ExportStartsBesideTheAnimationUnderItsNameWithTheChosenFormatsSuffix)
{
    openTimeline();
    setSequence(sequenceOf(2, 100));
    // Never saved: the plain name, with the first filter's suffix; Cancel writes nothing.
    dialogs.chosenFiles = {QString()};
    t->ButtonExport->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Export animation");
    EXPECT_EQ(dialogs.fileRequests[0].kind, FileDialog::Kind::Save);
    // Only the end is compared, as the starting folder of an unsaved animation is not fixed here.
    EXPECT_TRUE(dialogs.fileRequests[0].fileName.endsWith("/animation.h"))
        << dialogs.fileRequests[0].fileName.toStdString();

    dialogs.chosenFiles = {dir.filePath("show")};
    t->ButtonSave->click();
    ASSERT_TRUE(QFile::exists(dir.filePath("show.ledseq")));
    // Saved: its folder and name; the suffix follows the filter chosen last.
    dialogs.chosenFiles = {dir.filePath("show.fseq")};
    dialogs.chosenFilters = {2};
    t->ButtonExport->click();
    ASSERT_TRUE(QFile::exists(dir.filePath("show.fseq")));
    dialogs.chosenFiles = {QString()};
    t->ButtonExport->click();
    // The four requests are the cancelled export, the save, the FSEQ export and the second
    // cancelled export.
    ASSERT_EQ(dialogs.fileRequests.size(), 4u);
    // This name was proposed before filter 2 was picked, so it still ends in .h. The next request
    // has the remembered filter and its suffix.
    EXPECT_EQ(dialogs.fileRequests[2].fileName, dir.filePath("show.h"));
    EXPECT_EQ(dialogs.fileRequests[3].fileName, dir.filePath("show.fseq"));
    EXPECT_EQ(dialogs.fileRequests[3].filterIndex, 2);
    for (const auto& request : dialogs.fileRequests) {
        // The save's filter lists only *.ledseq, so this picks out the export requests.
        if (request.filter.contains("*.fseq")) {
            EXPECT_EQ(request.title, "Export animation");
        }
    }
}

} // namespace
