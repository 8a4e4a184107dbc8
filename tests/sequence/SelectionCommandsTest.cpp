/*
 * Checks the undoable edits on a selection of frames: delete, paste, reverse, transform and set
 * duration. A make function looks at the document and gives either a command or null, and a
 * command changes the document when it is pushed on the undo stack. The fixture records the
 * document's change notices, so the tests compare frames, selected frame and notices after each
 * push, undo and redo. Indices refer to the document as it is when make is called, so commands
 * that build on each other must be made and pushed in turn.
 */
#include "SelectionCommands.h"
#include "SequenceFixtures.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

using namespace fixtures;

namespace {

constexpr int Count = 10;

// Ten different frames; frame i lasts 10 + i ms, so a strip shows its order in its durations.
std::vector<Frame> tenFrames()
{
    std::vector<Frame> frames;
    for (int i = 0; i < Count; ++i)
        frames.push_back(
            frameFrom(static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(10 + i)));
    return frames;
}

class SelectionCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc.sequence() = Sequence(tenFrames());
        // No row of the step table expects frame 6 to be selected afterwards, so a selection
        // brought back by undo can be told from one left alone.
        doc.sequence().select(6);
        doc.onChange = [this](const SequenceChange& c) { changes.push_back(c); };
    }

    SequenceDocument doc;
    // Declared after doc and so destroyed before it: the commands the stack owns go while their
    // document still exists.
    QUndoStack stack;
    std::vector<SequenceChange> changes;
};

// Works on a copy and changes only the cube; the duration stays.
Frame inverted(Frame f)
{
    f.cube = transformed(f.cube, CubeOperation::Invert);
    return f;
}

TEST_F(SelectionCommandsTest, EachActionIsOneStepThatUndoesAndRedoesExactly)
{
    const std::vector<Frame> original = tenFrames();
    const std::vector<Frame> pasted = {frameFrom(100, 100), frameFrom(200, 200)};
    // Builds the expected strip by editing a copy of the original with plain vector operations,
    // independent of the command under test.
    auto with = [&](std::function<void(std::vector<Frame>&)> edit) {
        std::vector<Frame> f = original;
        edit(f);
        return f;
    };
    struct Case
    {
        const char* text;
        std::function<QUndoCommand*()> make;
        std::vector<Frame> after;
        // The selection expected after the edit, and the frame named in the notice. They can
        // differ: deleting the last frame, 9, selects 8 but reports 9 as the first changed.
        int selectedAfter;
        int firstChanged;
    } cases[] = {
        {"Delete 3 frames",
         [&] {
             // Out of order and with 2 given twice: the duplicate counts once, so three frames go
             // and the text says 3.
             return DeleteFramesCommand::make(doc, {7, 2, 2, 5});
         },
         with([](auto& f) {
             // Erased from the back, so the lower indices still point at the intended frames.
             f.erase(f.begin() + 7);
             f.erase(f.begin() + 5);
             f.erase(f.begin() + 2);
         }),
         2, 2},
        {"Delete 1 frame", [&] { return DeleteFramesCommand::make(doc, {9}); },
         with([](auto& f) { f.pop_back(); }), 8, 9},
        {"Paste 2 frames",
         [&] { return InsertFramesCommand::make(doc, 3, pasted, QStringLiteral("Paste")); },
         with([&](auto& f) { f.insert(f.begin() + 3, pasted.begin(), pasted.end()); }), 3, 3},
        {"Paste 2 frames",
         [&] { return InsertFramesCommand::make(doc, Count, pasted, QStringLiteral("Paste")); },
         with([&](auto& f) { f.insert(f.end(), pasted.begin(), pasted.end()); }), Count, Count},
        {"Reverse 4 frames",
         [&] {
             return ReverseFramesCommand::make(doc, {4, 1, 2, 3});
         },
         with([](auto& f) { std::reverse(f.begin() + 1, f.begin() + 5); }), 1, 1},
        {"Reverse 3 frames", // the frames between the selected ones stay
         [&] {
             // The outer two of the selected frames trade places; 5 is the middle one and stays
             // where it is.
             return ReverseFramesCommand::make(doc, {0, 5, 9});
         },
         with([](auto& f) { std::swap(f[0], f[9]); }), 0, 0},
        {"Invert 2 frames",
         [&] {
             return TransformFramesCommand::make(doc, {3, 0}, CubeTransform(CubeOperation::Invert));
         },
         with([](auto& f) {
             f[0] = inverted(f[0]);
             f[3] = inverted(f[3]);
         }),
         0, 0},
        {"Shift left 1 frame",
         [&] {
             return TransformFramesCommand::make(doc, {8},
                                                 CubeTransform(CubeOperation::ShiftLeft, true));
         },
         with([](auto& f) { f[8].cube = transformed(f[8].cube, CubeOperation::ShiftLeft, true); }),
         8, 8},
        {"Set 2 frames to 250 ms",
         [&] {
             return SetDurationsCommand::make(doc, {4, 1}, 250);
         },
         with([](auto& f) { f[1].durationMs = f[4].durationMs = 250; }), 1, 1},
    };
    for (const auto& c : cases) {
        // Each row starts from the fresh ten frames. The commands from the row before no longer
        // fit that document, so the stack is emptied before anything can be undone.
        SetUp();
        stack.clear();
        QUndoCommand* command = c.make();
        ASSERT_NE(command, nullptr) << c.text;
        // Drops notices from setting up, so the count below covers the push alone.
        changes.clear();
        stack.push(command);
        EXPECT_EQ(stack.count(), 1) << c.text;
        EXPECT_EQ(stack.undoText(), QString::fromUtf8(c.text));
        // The first round checks the result of the push, the second the result of redo, which must
        // be the same down to the single notice.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(doc.sequence().frames(), c.after) << c.text << " round " << round;
            EXPECT_EQ(doc.sequence().selected(), c.selectedAfter) << c.text;
            // An assertion that stops the test, because the next lines read changes[0].
            ASSERT_EQ(changes.size(), 1u) << c.text;
            EXPECT_EQ(changes[0].kind, SequenceChange::Kind::Strip) << c.text;
            EXPECT_EQ(changes[0].frame, c.firstChanged) << c.text;

            changes.clear();
            stack.undo();
            // Every LED value comes back, also those an inversion turned into 0 and 1.
            EXPECT_EQ(doc.sequence().frames(), original) << c.text << " undone";
            ASSERT_EQ(changes.size(), 1u) << c.text;
            // Deleting and pasting change the number of frames, and undoing them brings back the
            // selection of 6. The other edits keep the count, and undoing them leaves the
            // selection where the edit put it.
            const bool structural = c.after.size() != original.size();
            EXPECT_EQ(doc.sequence().selected(), structural ? 6 : c.selectedAfter) << c.text;

            changes.clear();
            stack.redo();
        }
    }
}

// Null is the answer for an empty selection, an index outside the strip, a zero duration, or a
// delete that would leave no frame.
TEST_F(SelectionCommandsTest, ActionsThatCannotBeDoneGiveNoCommand)
{
    std::vector<int> all(Count);
    std::iota(all.begin(), all.end(), 0);
    const std::vector<Frame> two = {Frame{}, Frame{}};
    const CubeTransform invert(CubeOperation::Invert);
    struct Case
    {
        const char* what;
        std::function<QUndoCommand*()> make;
    } cases[] = {
        {"delete nothing", [&] { return DeleteFramesCommand::make(doc, {}); }},
        {"delete every frame", [&] { return DeleteFramesCommand::make(doc, all); }},
        {"delete past the end",
         [&] {
             // One bad index refuses the whole command; frame 3 is not deleted on its own.
             return DeleteFramesCommand::make(doc, {3, Count});
         }},
        {"delete before the start",
         [&] {
             return DeleteFramesCommand::make(doc, {-1, 3});
         }},
        {"paste nothing",
         [&] { return InsertFramesCommand::make(doc, 0, {}, QStringLiteral("Paste")); }},
        {"paste past the end",
         [&] { return InsertFramesCommand::make(doc, Count + 1, two, QStringLiteral("Paste")); }},
        {"paste before the start",
         [&] { return InsertFramesCommand::make(doc, -1, two, QStringLiteral("Paste")); }},
        {"reverse one frame",
         [&] {
             // The same frame twice is one frame, and there is nothing to reverse.
             return ReverseFramesCommand::make(doc, {4, 4});
         }},
        {"reverse outside",
         [&] {
             return ReverseFramesCommand::make(doc, {4, 11});
         }},
        {"transform nothing", [&] { return TransformFramesCommand::make(doc, {}, invert); }},
        {"transform outside", [&] { return TransformFramesCommand::make(doc, {Count}, invert); }},
        {"duration 0", [&] { return SetDurationsCommand::make(doc, {1}, 0); }},
        {"duration of nothing", [&] { return SetDurationsCommand::make(doc, {}, 5); }},
    };
    for (const auto& c : cases) {
        // Owns the result, so a command returned by mistake is still freed.
        std::unique_ptr<QUndoCommand> command(c.make());
        EXPECT_EQ(command, nullptr) << c.what;
    }
    EXPECT_EQ(doc.sequence().frames(), tenFrames());
    EXPECT_TRUE(changes.empty());
}

TEST_F(SelectionCommandsTest, PasteStopsAtTheLongestAnimation)
{
    // One frame more than fits: with the ten already there the total would be MaxFrames + 1.
    // Taking one off below makes it fit exactly, which must be accepted.
    std::vector<Frame> many(static_cast<std::size_t>(Sequence::MaxFrames - Count + 1));
    std::unique_ptr<QUndoCommand> tooMany(
        InsertFramesCommand::make(doc, 0, many, QStringLiteral("Paste")));
    EXPECT_EQ(tooMany, nullptr);
    many.pop_back();
    stack.push(InsertFramesCommand::make(doc, 0, std::move(many), QStringLiteral("Paste")));
    EXPECT_EQ(doc.sequence().count(), Sequence::MaxFrames);
    stack.undo();
    EXPECT_EQ(doc.sequence().frames(), tenFrames());
}

// Steps of different kinds on one stack undo back to the start in any order of selection.
TEST_F(SelectionCommandsTest, AStackOfStepsWindsBackToTheStart)
{
    // Each command is made after the one before was applied, so its indices count in the strip as
    // it then stands.
    stack.push(ReverseFramesCommand::make(doc, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    stack.push(DeleteFramesCommand::make(doc, {0, 9, 4}));
    stack.push(
        TransformFramesCommand::make(doc, {0, 1, 2}, CubeTransform(CubeOperation::RotateVertical)));
    stack.push(InsertFramesCommand::make(doc, 1, {frameFrom(5, 5)}, QStringLiteral("Paste")));
    // Index 7 exists only because of the steps before: 10 frames, less 3 deleted, plus 1 pasted,
    // make 8.
    stack.push(SetDurationsCommand::make(doc, {0, 7}, 1));
    ASSERT_EQ(stack.count(), 5);
    EXPECT_EQ(doc.sequence().count(), 8);
    const std::vector<Frame> end = doc.sequence().frames();
    // Index 0 undoes all five steps, newest first; index 5 applies them again in their first
    // order.
    stack.setIndex(0);
    EXPECT_EQ(doc.sequence().frames(), tenFrames());
    stack.setIndex(5);
    EXPECT_EQ(doc.sequence().frames(), end);
}

} // namespace
