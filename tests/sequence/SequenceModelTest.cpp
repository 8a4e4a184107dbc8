#include "SequenceCommands.h"
#include "SequenceFixtures.h"
#include "SequenceHistory.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using fixtures::frameFrom;

namespace {

// Stands for the timeline window: keeps its own copy of what it shows and refreshes it only
// from the changes reported, so a change reported for the wrong frame leaves it stale.
struct MirroringDocument : SequenceDocument
{
    std::vector<Frame> shown;
    int shownSelection = 0;

    explicit MirroringDocument(Sequence s) : SequenceDocument(std::move(s))
    {
        shown = sequence().frames();
        shownSelection = sequence().selected();
        onChange = [this](const SequenceChange& c) {
            const auto& frames = std::as_const(*this).sequence().frames();
            if (c.kind == SequenceChange::Kind::Strip) {
                shown.resize(frames.size());
                std::copy(frames.begin() + c.frame, frames.end(), shown.begin() + c.frame);
            } else if (c.kind != SequenceChange::Kind::Selection) {
                shown[static_cast<std::size_t>(c.frame)] =
                    frames[static_cast<std::size_t>(c.frame)];
            }
            shownSelection = std::as_const(*this).sequence().selected();
        };
    }

    void expectViewsCurrent() const
    {
        ASSERT_EQ(shown, sequence().frames());
        ASSERT_EQ(shownSelection, sequence().selected());
    }
};

Sequence threeFrames()
{
    return Sequence({frameFrom(1, 100), frameFrom(2, 200), frameFrom(3, 300)});
}

// The frames' bytes and durations, copied out: a record that shares no picture with the
// sequence, so a write into a shared picture shows as a difference.
using Snapshot = std::vector<std::pair<CubeBuffer, std::uint16_t>>;

Snapshot snapshot(const Sequence& s)
{
    Snapshot copy;
    for (const Frame& f : s.frames())
        copy.emplace_back(f.cube.bytes(), f.durationMs);
    return copy;
}

TEST(SequenceModel, RandomEditsUndoToEveryEarlierStateAndRedoToTheEnd)
{
    std::mt19937 random(20240611);
    MirroringDocument doc(threeFrames());
    SequenceHistory stack;
    stack.setUndoLimit(1000);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // The frames after each step, indexed by the stack's position.
    std::vector<Snapshot> states{snapshot(doc.sequence())};
    int pushes = 0;
    for (int i = 0; i < 600; ++i) {
        Sequence& s = doc.sequence();
        s.select(pick(s.count()));
        const int sel = s.selected();
        QUndoCommand* command = nullptr;
        switch (pick(9)) {
        case 0:
        case 1: { // a few cell clicks in one stroke, sometimes clicking one cell back
            CubeBuffer cube = s.selectedFrame().cube;
            const std::size_t led = static_cast<std::size_t>(pick(CubeBytes));
            cube[led] = cube[led] ? 0 : 1;
            command = new EditCubeCommand(doc, sel, cube, QStringLiteral("Toggle"), 1 + i / 3);
            break;
        }
        case 2: {
            CubeBuffer cube;
            cube.fill(static_cast<std::uint8_t>(pick(2)));
            command = new EditCubeCommand(doc, sel, cube, QStringLiteral("Fill"));
            break;
        }
        case 3:
            command =
                pick(2) ? InsertFrameCommand::newFrame(doc) : InsertFrameCommand::duplicate(doc);
            break;
        case 4:
            command = DeleteFrameCommand::make(doc, sel);
            break;
        case 5:
            command = MoveFrameCommand::make(doc, sel, sel + (pick(2) ? 1 : -1));
            break;
        case 6:
        case 7:
            command = new SetDurationCommand(doc, sel, static_cast<std::uint16_t>(1 + pick(65535)),
                                             1 + i / 3);
            break;
        case 8: { // an animation much like this one opened: it shares most pictures
            std::vector<Frame> frames(s.frames().rbegin(), s.frames().rend());
            frames.push_back(frames[static_cast<std::size_t>(pick(s.count()))]);
            frames.back().cube[static_cast<std::size_t>(pick(CubeBytes))] ^= 1;
            command = new ReplaceSequenceCommand(doc, Sequence(std::move(frames)),
                                                 QStringLiteral("Open"));
            break;
        }
        }
        if (!command)
            continue;
        stack.push(command);
        ++pushes;
        ASSERT_NO_FATAL_FAILURE(doc.expectViewsCurrent());
        states.resize(static_cast<std::size_t>(stack.index()) + 1);
        states.back() = snapshot(doc.sequence());
    }
    ASSERT_GT(stack.count(), 200) << "the run must exercise a long stack";
    ASSERT_LT(stack.count(), pushes) << "strokes and duration steps must have merged";

    while (stack.canUndo()) {
        stack.undo();
        ASSERT_EQ(snapshot(doc.sequence()), states[static_cast<std::size_t>(stack.index())])
            << "after undoing to step " << stack.index();
        ASSERT_NO_FATAL_FAILURE(doc.expectViewsCurrent());
    }
    while (stack.canRedo()) {
        stack.redo();
        ASSERT_EQ(snapshot(doc.sequence()), states[static_cast<std::size_t>(stack.index())])
            << "after redoing to step " << stack.index();
        ASSERT_NO_FATAL_FAILURE(doc.expectViewsCurrent());
    }
}

TEST(SequenceModel, FrameOperationsAtTheEndsOfTheStrip)
{
    // Frames are named by letter: the three of threeFrames(), N a new dark frame, and a
    // copy by the letter it copies.
    enum Op
    {
        NewFrame,
        Duplicate,
        Delete,
        MoveLeft,
        MoveRight
    };
    struct Case
    {
        Op op;
        int selected;
        const char* strip; // "" when the operation is not offered
        int selectedAfter;
    } cases[] = {
        {NewFrame, 0, "aNbc", 1},  {NewFrame, 2, "abcN", 3}, {Duplicate, 0, "aabc", 1},
        {Duplicate, 2, "abcc", 3}, {Delete, 0, "bc", 0},     {Delete, 2, "ab", 1},
        {MoveLeft, 0, "", 0},      {MoveLeft, 2, "acb", 1},  {MoveRight, 0, "bac", 1},
        {MoveRight, 2, "", 2},
    };
    const Sequence start = threeFrames();
    auto letters = [&](const Sequence& s) {
        std::string text;
        for (const Frame& f : s.frames()) {
            char letter = 'N';
            for (int i = 0; i < start.count(); ++i)
                if (f == start.frame(i))
                    letter = static_cast<char>('a' + i);
            if (letter == 'N') {
                EXPECT_EQ(f, Frame{}) << "a new frame is dark and lasts 100 ms";
            }
            text += letter;
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " on frame " << c.selected);
        SequenceDocument doc(start);
        doc.sequence().select(c.selected);
        QUndoStack stack;
        const int sel = c.selected;
        QUndoCommand* command = nullptr;
        switch (c.op) {
        case NewFrame:
            command = InsertFrameCommand::newFrame(doc);
            break;
        case Duplicate:
            command = InsertFrameCommand::duplicate(doc);
            break;
        case Delete:
            command = DeleteFrameCommand::make(doc, sel);
            break;
        case MoveLeft:
            command = MoveFrameCommand::make(doc, sel, sel - 1);
            break;
        case MoveRight:
            command = MoveFrameCommand::make(doc, sel, sel + 1);
            break;
        }
        if (*c.strip == '\0') {
            EXPECT_EQ(command, nullptr);
            continue;
        }
        ASSERT_NE(command, nullptr);
        stack.push(command);
        EXPECT_EQ(letters(doc.sequence()), c.strip);
        EXPECT_EQ(doc.sequence().selected(), c.selectedAfter);
        stack.undo();
        EXPECT_EQ(doc.sequence(), [&] {
            Sequence s = start;
            s.select(c.selected);
            return s;
        }());
    }
}

TEST(SequenceModel, TheLastFrameCannotGoAndAFullStripTakesNoMore)
{
    SequenceDocument single;
    EXPECT_EQ(DeleteFrameCommand::make(single, 0), nullptr);
    EXPECT_THROW(single.sequence().remove(0), std::length_error);

    SequenceDocument full(Sequence(std::vector<Frame>(Sequence::MaxFrames)));
    EXPECT_EQ(InsertFrameCommand::newFrame(full), nullptr);
    EXPECT_EQ(InsertFrameCommand::duplicate(full), nullptr);
    EXPECT_THROW(full.sequence().insert(0, Frame{}), std::length_error);

    EXPECT_THROW(Sequence(std::vector<Frame>{}), std::invalid_argument);
    EXPECT_THROW(Sequence({Frame{{}, 0}}), std::invalid_argument);
    EXPECT_THROW(single.sequence().setDuration(0, 0), std::invalid_argument);
}

TEST(SequenceModel, AStrokeAndASteppedDurationEachUndoInOneStep)
{
    // Lit LEDs as 1, so that a second click on a cell gives back the very byte.
    SequenceDocument doc(
        Sequence({fixtures::litOrDark(frameFrom(1, 100)), fixtures::litOrDark(frameFrom(2, 200)),
                  fixtures::litOrDark(frameFrom(3, 300))}));
    QUndoStack stack;
    const Sequence start = doc.sequence();
    auto toggled = [&](int frame, std::size_t led) {
        CubeBuffer c = doc.sequence().frame(frame).cube;
        c[led] = c[led] ? 0 : 1;
        return c;
    };

    stack.push(new EditCubeCommand(doc, 1, toggled(1, 5), QStringLiteral("Toggle"), 7));
    stack.push(new EditCubeCommand(doc, 1, toggled(1, 6), QStringLiteral("Toggle"), 7));
    stack.push(new EditCubeCommand(doc, 2, toggled(2, 6), QStringLiteral("Toggle"), 7));
    stack.push(new EditCubeCommand(doc, 2, toggled(2, 7), QStringLiteral("Toggle"), 8));
    EXPECT_EQ(stack.count(), 3) << "one stroke per frame, a new stroke starts a new step";
    stack.undo();
    stack.undo();
    EXPECT_EQ(doc.sequence().frame(2), start.frame(2));
    EXPECT_NE(doc.sequence().frame(1), start.frame(1));
    stack.undo();
    EXPECT_EQ(doc.sequence().frames(), start.frames()) << "both clicks of the stroke undone";

    // A stroke that clicks a cell twice changes nothing and leaves no step behind.
    stack.clear();
    stack.push(new EditCubeCommand(doc, 0, toggled(0, 9), QStringLiteral("Toggle"), 9));
    stack.push(new EditCubeCommand(doc, 0, toggled(0, 9), QStringLiteral("Toggle"), 9));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(doc.sequence().frames(), start.frames());

    for (std::uint16_t ms : {101, 102, 103})
        stack.push(new SetDurationCommand(doc, 0, ms, 4));
    stack.push(new SetDurationCommand(doc, 1, 5, 4));
    EXPECT_EQ(stack.count(), 2);
    stack.undo();
    EXPECT_EQ(doc.sequence().frame(0).durationMs, 103);
    stack.undo();
    EXPECT_EQ(doc.sequence().frame(0).durationMs, 100);

    // A new edit, a step that was undone and redone, and changes outside any edit each stand
    // alone.
    stack.clear();
    stack.push(new SetDurationCommand(doc, 0, 110, 5));
    stack.push(new SetDurationCommand(doc, 0, 120, 6));
    stack.undo();
    stack.redo();
    stack.push(new SetDurationCommand(doc, 0, 130, 6));
    stack.push(new SetDurationCommand(doc, 0, 140));
    stack.push(new SetDurationCommand(doc, 0, 150));
    EXPECT_EQ(stack.count(), 5);
    for (std::uint16_t ms : {140, 130, 120, 110, 100}) {
        stack.undo();
        EXPECT_EQ(doc.sequence().frame(0).durationMs, ms);
    }
}

TEST(SequenceModel, ReplacingTheSequenceUndoesToTheOldOneWithItsSelection)
{
    SequenceDocument doc(threeFrames());
    doc.sequence().select(2);
    const Sequence before = doc.sequence();
    QUndoStack stack;
    stack.push(
        new ReplaceSequenceCommand(doc, Sequence({frameFrom(9, 40)}), QStringLiteral("Open")));
    EXPECT_EQ(doc.sequence().count(), 1);
    stack.undo();
    EXPECT_EQ(doc.sequence(), before);
}

TEST(SharedPictures, ACopyKeepsItsPictureWhateverWritesTheOther)
{
    // Every way of writing a frame's picture, applied to one of two copies.
    const std::pair<const char*, void (*)(Frame&)> writes[] = {
        {"index", [](Frame& f) { f.cube[5] = 77; }},
        {"iterator", [](Frame& f) { std::fill_n(f.cube.begin(), 8, std::uint8_t{77}); }},
        {"data", [](Frame& f) { f.cube.data()[5] = 77; }},
        {"edit", [](Frame& f) { f.cube.edit()[5] = 77; }},
        {"fill", [](Frame& f) { f.cube.fill(77); }},
        {"assign", [](Frame& f) { f.cube = frameFrom(4, 1).cube.bytes(); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        for (const Frame& original : {frameFrom(3, 100), Frame{}}) {
            Frame kept = original;
            Frame written = kept;
            ASSERT_TRUE(written.cube.sharesWith(kept.cube)) << "a copy costs a pointer";
            write(written);
            EXPECT_EQ(kept.cube, original.cube.bytes());
            EXPECT_NE(written.cube, kept.cube);
            // Frames that never shared a block with the written one: every dark frame shares
            // one, as the readers' frames do until their bytes are written.
            EXPECT_EQ(Frame{}.cube, CubeBuffer{});
        }
    }

    // A frame taken from a sequence and written leaves the sequence alone; put back, its
    // picture is shared, not copied.
    Sequence s = threeFrames();
    const Snapshot start = snapshot(s);
    Frame taken = s.frame(1);
    taken.cube[0] ^= 1;
    s.setCube(2, taken.cube);
    EXPECT_TRUE(s.frame(2).cube.sharesWith(taken.cube));
    EXPECT_EQ(s.frame(1).cube, start[1].first);
    EXPECT_EQ(s.frame(0).cube, start[0].first);
}

TEST(SharedPictures, AnOpenedAnimationSharesThePicturesItHasInCommon)
{
    SequenceDocument doc(threeFrames());
    const Sequence before = doc.sequence();
    const Snapshot beforeBytes = snapshot(before);
    // The same pictures in another order, one of them twice, one picture new, and one that
    // differs from an old one in a single LED.
    Frame nearly = before.frame(0);
    nearly.cube[511] ^= 1;
    const std::vector<Frame> opened{before.frame(2), frameFrom(8, 50), before.frame(0),
                                    before.frame(2), nearly};
    std::vector<Frame> read;
    for (const Frame& f : opened) // as a reader makes them: each picture a block of its own
        read.push_back({f.cube.bytes(), f.durationMs});
    const Snapshot openedBytes = snapshot(Sequence(opened));

    SequenceHistory history;
    auto* open = new ReplaceSequenceCommand(doc, Sequence(read), QStringLiteral("Open"));
    history.push(open);
    const Sequence& now = doc.sequence();
    ASSERT_EQ(snapshot(now), openedBytes);
    EXPECT_TRUE(now.frame(0).cube.sharesWith(before.frame(2).cube));
    EXPECT_TRUE(now.frame(2).cube.sharesWith(before.frame(0).cube));
    EXPECT_TRUE(now.frame(3).cube.sharesWith(before.frame(2).cube));
    EXPECT_FALSE(now.frame(4).cube.sharesWith(before.frame(0).cube));
    // The step keeps the two new pictures and its two strips of frames.
    const std::size_t strips = (3 + 5) * sizeof(Frame);
    EXPECT_GE(open->bytes(), 2 * SharedCube::BlockBytes + strips);
    EXPECT_LT(open->bytes(), 3 * SharedCube::BlockBytes + strips);

    // Edits of the shared pictures leave the pictures the history keeps as they were.
    CubeBuffer lit;
    lit.fill(1);
    history.push(new EditCubeCommand(doc, 0, lit, QStringLiteral("Fill")));
    history.push(new EditCubeCommand(doc, 3, lit, QStringLiteral("Fill")));
    history.undo();
    history.undo();
    EXPECT_EQ(snapshot(doc.sequence()), openedBytes);
    history.undo();
    EXPECT_EQ(snapshot(doc.sequence()), beforeBytes);
    EXPECT_EQ(doc.sequence(), before);
    history.redo();
    EXPECT_EQ(snapshot(doc.sequence()), openedBytes);

    // Opening the very same animation again adds no picture at all.
    read.assign(opened.begin(), opened.end());
    for (Frame& f : read)
        f.cube = f.cube.bytes();
    auto* again = new ReplaceSequenceCommand(doc, Sequence(read), QStringLiteral("Open"));
    EXPECT_LT(again->bytes(), SharedCube::BlockBytes + (5 + 5) * sizeof(Frame));
    history.push(again);
    EXPECT_EQ(snapshot(doc.sequence()), openedBytes);
}

// Steps of known sizes under a ceiling: the oldest go first, the newest always stays, and
// dropping them leaves the animation and its views alone.
TEST(SequenceHistoryCeiling, DropsTheOldestStepsAndNeverTheNewest)
{
    constexpr int Steps = 6;
    struct Run
    {
        SequenceDocument doc{threeFrames()};
        SequenceHistory history;
        int reports = 0;
        std::vector<Snapshot> states{snapshot(doc.sequence())};
        std::vector<std::size_t> sizes;

        // A big open of new pictures, edits, the same animation opened again, edits.
        void pushAll()
        {
            doc.onChange = [this](const SequenceChange&) { ++reports; };
            for (int step = 0; step < Steps; ++step) {
                SequenceCommand* command = nullptr;
                if (step == 0 || step == 3) {
                    std::vector<Frame> frames;
                    for (int i = 0; i < 64; ++i)
                        frames.push_back(step == 0
                                             ? frameFrom(100 + i, 40)
                                             : Frame{doc.sequence().frame(i).cube.bytes(), 40});
                    command = new ReplaceSequenceCommand(doc, Sequence(std::move(frames)),
                                                         QStringLiteral("Open"));
                } else {
                    command = new EditCubeCommand(doc, step, frameFrom(200 + step, 1).cube,
                                                  QStringLiteral("Fill"));
                }
                sizes.push_back(command->bytes());
                history.push(command);
                states.push_back(snapshot(doc.sequence()));
            }
        }
    };
    Run sizing;
    sizing.pushAll();
    ASSERT_EQ(sizing.history.count(), Steps);
    ASSERT_GT(sizing.sizes[0], 10 * sizing.sizes[3]) << "an open of the same pictures is cheap";
    // The ceiling that keeps exactly the newest `n` steps.
    auto fits = [&](int n) {
        std::size_t sum = 0;
        for (int i = Steps - n; i < Steps; ++i)
            sum += sizing.sizes[static_cast<std::size_t>(i)];
        return sum;
    };

    struct Case
    {
        const char* what;
        std::size_t limit;
        int undone; // steps undone before the ceiling is lowered to `limit`; -1: set beforehand
        int kept;
    } cases[] = {
        {"everything fits", fits(Steps), -1, Steps},
        {"the big open goes alone", fits(Steps) - 1, -1, Steps - 1},
        {"one byte short of three", fits(3) - 1, -1, 2},
        {"no room: the newest stays", 0, -1, 1},
        {"lowered with two undone", fits(4), 2, 4},
        {"lowered to nothing with two undone: those stay for redo", 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run run;
        if (c.undone < 0)
            run.history.setMemoryLimit(c.limit);
        run.pushAll();
        const int undone = std::max(c.undone, 0);
        for (int i = 0; i < undone; ++i)
            run.history.undo();
        const int reportsBefore = run.reports;
        const Snapshot shownBefore = snapshot(run.doc.sequence());
        if (c.undone >= 0)
            run.history.setMemoryLimit(c.limit);

        EXPECT_EQ(run.history.count(), c.kept);
        EXPECT_EQ(run.history.index(), c.kept - undone);
        EXPECT_EQ(snapshot(run.doc.sequence()), shownBefore);
        EXPECT_EQ(run.reports, reportsBefore) << "dropping steps performed some";
        if (c.undone < 0) {
            EXPECT_LE(run.history.memoryUsed(), std::max(c.limit, run.sizes.back()));
        }
        // Undo reaches the state the oldest kept step started from; redo the end.
        while (run.history.canUndo())
            run.history.undo();
        EXPECT_EQ(snapshot(run.doc.sequence()), run.states[Steps - c.kept]);
        while (run.history.canRedo())
            run.history.redo();
        EXPECT_EQ(snapshot(run.doc.sequence()), run.states[Steps]);
    }
}

} // namespace
