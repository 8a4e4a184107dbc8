#include "SequenceCommands.h"
#include "SequenceFixtures.h"

#include <QUndoStack>

#include <gtest/gtest.h>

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

TEST(SequenceModel, RandomEditsUndoToEveryEarlierStateAndRedoToTheEnd)
{
    std::mt19937 random(20240611);
    MirroringDocument doc(threeFrames());
    QUndoStack stack;
    stack.setUndoLimit(1000);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // The frames after each step, indexed by the stack's position.
    std::vector<std::vector<Frame>> states{doc.sequence().frames()};
    int pushes = 0;
    for (int i = 0; i < 600; ++i) {
        Sequence& s = doc.sequence();
        s.select(pick(s.count()));
        const int sel = s.selected();
        QUndoCommand* command = nullptr;
        switch (pick(8)) {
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
        }
        if (!command)
            continue;
        stack.push(command);
        ++pushes;
        ASSERT_NO_FATAL_FAILURE(doc.expectViewsCurrent());
        states.resize(static_cast<std::size_t>(stack.index()) + 1);
        states.back() = doc.sequence().frames();
    }
    ASSERT_GT(stack.count(), 200) << "the run must exercise a long stack";
    ASSERT_LT(stack.count(), pushes) << "strokes and duration steps must have merged";

    while (stack.canUndo()) {
        stack.undo();
        ASSERT_EQ(doc.sequence().frames(), states[static_cast<std::size_t>(stack.index())])
            << "after undoing to step " << stack.index();
        ASSERT_NO_FATAL_FAILURE(doc.expectViewsCurrent());
    }
    while (stack.canRedo()) {
        stack.redo();
        ASSERT_EQ(doc.sequence().frames(), states[static_cast<std::size_t>(stack.index())])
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

} // namespace
