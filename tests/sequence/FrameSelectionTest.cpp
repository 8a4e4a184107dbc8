// The selection the animation window's actions work on, and the one step that reorders it.
#include "FrameSelection.h"
#include "SelectionCommands.h"
#include "SequenceFixtures.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace fixtures;

namespace {

// Lets a list of numbers stand inside the test macros: the preprocessor splits a bare braced list
// at its commas, but not one inside the parentheses of a call.
std::vector<int> v(std::initializer_list<int> i)
{
    return i;
}

// Clicks as the strip reports them, and what is selected afterwards.
TEST(FrameSelection, ClicksShiftClicksAndCtrlClicksBuildTheSelection)
{
    struct Step
    {
        char how; // c click, s shift, t toggle (ctrl), a all
        int frame;
        std::vector<int> selected;
        int current;
    };
    // The range of a shift click replaces the one before and keeps its starting point. After a
    // click on 3, shift on 6 gives 3 to 6, and shift on 1 then gives 1 to 3 and not 1 to 6. A
    // toggle moves that starting point: toggling 5 and then shift on 7 gives 5 to 7, and frame 0
    // drops out.
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"a click selects one frame", {{'c', 3, v({3}), 3}, {'c', 7, v({7}), 7}}},
        {"shift takes the range from the last click, either way",
         {{'c', 3, v({3}), 3}, {'s', 6, v({3, 4, 5, 6}), 6}, {'s', 1, v({1, 2, 3}), 1}}},
        {"ctrl adds and removes single frames",
         {{'c', 2, v({2}), 2},
          {'t', 5, v({2, 5}), 5},
          {'t', 8, v({2, 5, 8}), 8},
          {'t', 5, v({2, 8}), 8}}},
        {"removing the current frame makes the nearest selected one current",
         {{'c', 2, v({2}), 2},
          {'t', 6, v({2, 6}), 6},
          {'t', 9, v({2, 6, 9}), 9},
          {'t', 6, v({2, 9}), 9},
          {'t', 9, v({2}), 2}}},
        {"the last selected frame stays", {{'c', 4, v({4}), 4}, {'t', 4, v({4}), 4}}},
        {"shift after ctrl starts at the toggled frame",
         {{'c', 0, v({0}), 0}, {'t', 5, v({0, 5}), 5}, {'s', 7, v({5, 6, 7}), 7}}},
        {"all keeps the current frame",
         {{'c', 4, v({4}), 4}, {'a', 0, v({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 4}}},
        {"frames outside the strip change nothing",
         {{'c', 4, v({4}), 4}, {'c', 10, v({4}), 4}, {'s', -1, v({4}), 4}, {'t', 12, v({4}), 4}}},
    };
    for (const auto& c : cases) {
        FrameSelection s;
        // Ten frames make 0 to 9 the valid indexes, so the 10, -1 and 12 in the last case lie just
        // or well outside.
        s.reset(10, 0);
        int step = 0;
        for (const Step& st : c.steps) {
            SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(step++));
            int current = -1;
            switch (st.how) {
            case 'c':
                current = s.click(st.frame);
                break;
            case 's':
                current = s.extendTo(st.frame);
                break;
            case 't':
                current = s.toggle(st.frame);
                break;
            default:
                s.selectAll();
                current = s.current();
            }
            EXPECT_EQ(s.indexes(), st.selected);
            EXPECT_EQ(s.size(), static_cast<int>(st.selected.size()));
            EXPECT_EQ(current, st.current);
            // The value a click returns and the stored current frame must agree, and the current
            // frame must be part of the selection after every step.
            EXPECT_EQ(s.current(), st.current);
            EXPECT_TRUE(s.contains(st.current));
        }
    }
}

// The animation changed by someone else: a new strip or a current frame outside the
// selection falls back to the current frame alone; anything else keeps the selection.
TEST(FrameSelection, FollowsTheAnimation)
{
    FrameSelection s;
    s.reset(10, 2);
    s.extendTo(5);
    // Frame 3 lies inside the selected 2 to 5 and the strip is the same, so the selection stays
    // and just the current frame moves.
    s.follow(10, 3, false);
    EXPECT_EQ(s.indexes(), v({2, 3, 4, 5}));
    EXPECT_EQ(s.current(), 3);
    s.follow(10, 8, false);
    EXPECT_EQ(s.indexes(), v({8}));
    s.extendTo(9);
    // Frame 9 is selected, yet the true for a new strip still reduces the selection to it.
    s.follow(10, 9, true);
    EXPECT_EQ(s.indexes(), v({9}));
    s.selectAll();
    // The flag is false and frame 1 is selected, but the count went from 10 to 4. A changed count
    // is enough to drop the old selection.
    s.follow(4, 1, false);
    EXPECT_EQ(s.indexes(), v({1}));
    EXPECT_EQ(s.count(), 4);

    // The current frame 2 is missing from the list and is added, which keeps the rule that the
    // current frame is selected.
    s.select({0, 3, 7}, 2);
    EXPECT_EQ(s.indexes(), v({0, 2, 3})) << "frame 7 lies outside the strip of 4";
    EXPECT_EQ(s.current(), 2);
}

std::vector<Frame> tenFrames()
{
    std::vector<Frame> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(
            frameFrom(static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(10 + i)));
    return frames;
}

// The strip's order written as its frames' numbers: frame i lasts 10 + i ms.
std::string order(const Sequence& s)
{
    std::string text;
    // One character per frame works for durations of 10 to 19 ms, which tenFrames keeps to.
    for (const Frame& f : s.frames())
        text += static_cast<char>('0' + f.durationMs - 10);
    return text;
}

TEST(ReorderFramesCommand, MovesTheSelectionAsOneStep)
{
    // A target is a gap counted before the move, from 0 in front of the first frame to 10 behind
    // the last. Moving 1 and 8 to gap 5 takes frame 1 away from in front of that gap, so the pair
    // lands at 5 - 1 = 4 and 5. A step moves each selected frame by one place and keeps the spaces
    // between them, while a move to a target gathers them.
    const struct
    {
        const char* what;
        std::vector<int> selected;
        int step; // -1, +1, or 0 for a move to `target`
        int target;
        const char* after;
        std::vector<int> movedTo;
    } cases[] = {
        {"one frame left", v({4}), -1, 0, "0124356789", v({3})},
        {"a run left", v({3, 4, 5}), -1, 0, "0134526789", v({2, 3, 4})},
        {"scattered frames right, each one place", v({1, 4, 5, 8}), 1, 0, "0213645798",
         v({2, 5, 6, 9})},
        {"scattered frames left", v({1, 3, 9}), -1, 0, "1032456798", v({0, 2, 8})},
        {"to the front", v({3, 7}), 0, 0, "3701245689", v({0, 1})},
        {"to the end", v({0, 5}), 0, 10, "1234678905", v({8, 9})},
        {"between others, gathered", v({1, 8}), 0, 5, "0234185679", v({4, 5})},
        {"into the middle of itself", v({2, 3, 7}), 0, 3, "0123745689", v({2, 3, 4})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceDocument doc{Sequence(tenFrames())};
        int reports = 0;
        doc.onChange = [&](const SequenceChange& change) {
            ++reports;
            EXPECT_EQ(change.kind, SequenceChange::Kind::Strip);
        };
        // Declared after the document so that it is destroyed first, together with the commands
        // that work on that document.
        QUndoStack stack;
        ReorderFramesCommand* command =
            c.step != 0 ? ReorderFramesCommand::step(doc, c.selected, c.step)
                        : ReorderFramesCommand::moveTo(doc, c.selected, c.target);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->movedTo(), c.movedTo);
        // The stack takes ownership and runs the command's redo, so this is where the document
        // first changes.
        stack.push(command);
        EXPECT_EQ(order(doc.sequence()), c.after);
        EXPECT_EQ(doc.sequence().selected(), c.movedTo.front());
        EXPECT_EQ(stack.undoText(), QStringLiteral("Move %1 frame%2")
                                        .arg(c.selected.size())
                                        .arg(c.selected.size() == 1 ? "" : "s"));
        stack.undo();
        EXPECT_EQ(order(doc.sequence()), "0123456789");
        // Undo brings back the selected frame as well as the order.
        EXPECT_EQ(doc.sequence().selected(), c.selected.front());
        stack.redo();
        EXPECT_EQ(order(doc.sequence()), c.after);
        // One report each for push, undo and redo: a move of several frames must not be reported
        // frame by frame.
        EXPECT_EQ(reports, 3);
    }
}

TEST(ReorderFramesCommand, NothingToMoveGivesNoCommand)
{
    SequenceDocument doc{Sequence(tenFrames())};
    // Frame 0 cannot go left, and that holds back the whole step, although frame 4 alone could
    // move. The next line is the same at the right end.
    EXPECT_EQ(ReorderFramesCommand::step(doc, {0, 4}, -1), nullptr);
    EXPECT_EQ(ReorderFramesCommand::step(doc, {4, 9}, 1), nullptr);
    EXPECT_EQ(ReorderFramesCommand::step(doc, {}, 1), nullptr);
    EXPECT_EQ(ReorderFramesCommand::step(doc, {3, 10}, -1), nullptr);
    // Gaps 3 and 5 are the two sides of the run 3 to 4, so both moves would leave the order as it
    // is. Gap 11 below lies past the last one, 10.
    EXPECT_EQ(ReorderFramesCommand::moveTo(doc, {3, 4}, 3), nullptr);
    EXPECT_EQ(ReorderFramesCommand::moveTo(doc, {3, 4}, 5), nullptr);
    EXPECT_EQ(ReorderFramesCommand::moveTo(doc, {3}, 11), nullptr);
    EXPECT_EQ(order(doc.sequence()), "0123456789");
}

} // namespace
