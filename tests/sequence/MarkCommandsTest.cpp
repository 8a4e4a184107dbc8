// The corrected beat grid and the markers: each edit one undo step with its name, the frames
// left alone, a tap run folded into one step.
#include "MarkCommands.h"
#include "BeatSpan.h"
#include "SequenceFixtures.h"
#include "SequenceHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using fixtures::frameFrom;

namespace {

// Each change notice lands in kinds, so a test can see what an edit announced. The callback
// captures this, so the object has to stay where it was built.
struct CountingDocument : SequenceDocument
{
    std::vector<SequenceChange::Kind> kinds;
    explicit CountingDocument(Sequence s) : SequenceDocument(std::move(s))
    {
        onChange = [this](const SequenceChange& c) { kinds.push_back(c.kind); };
    }
};

// Runs a table of edits forwards, back to the start and forwards again, comparing markers and grid
// with the table at each stop on the way out and back. A marker or grid that one command forgot to
// restore shows up at the row before it.
TEST(MarkCommands, EachEditIsOneNamedStepAndUndoesToEveryEarlierState)
{
    CountingDocument doc(Sequence({frameFrom(1, 100), frameFrom(2, 200), frameFrom(3, 300)}));
    doc.sequence().select(2);
    const std::vector<Frame> frames = doc.sequence().frames();
    SequenceHistory history;
    // One row: the step's text, how to build the command, and the whole marker list and grid
    // expected once it is applied. The command is built only when its turn comes, because an index
    // such as 1 in the rename row means Chorus only after both markers were added and sorted by
    // time.
    struct Step
    {
        const char* text;
        std::function<QUndoCommand*()> make;
        std::vector<Marker> markers;
        std::vector<double> grid;
    };
    const std::vector<double> grid{370, 870, 1370};
    const std::vector<Step> steps = {
        {"Add marker",
         [&] { return SetMarkersCommand::add(doc, 300, "Chorus"); },
         {{300, "Chorus"}},
         {}},
        {"Add marker",
         [&] { return SetMarkersCommand::add(doc, 100, "Intro"); },
         {{100, "Intro"}, {300, "Chorus"}},
         {}},
        {"Halve tempo",
         [&] { return new SetBeatGridCommand(doc, grid, QStringLiteral("Halve tempo")); },
         {{100, "Intro"}, {300, "Chorus"}},
         grid},
        {"Rename marker",
         [&] { return SetMarkersCommand::rename(doc, 1, "Drop"); },
         {{100, "Intro"}, {300, "Drop"}},
         grid},
        {"Delete marker", [&] { return SetMarkersCommand::remove(doc, 0); }, {{300, "Drop"}}, grid},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        QUndoCommand* c = steps[i].make();
        ASSERT_NE(c, nullptr);
        history.push(c);
        // The two "Add marker" steps follow each other with the same text and must still count as
        // two.
        ASSERT_EQ(history.count(), static_cast<int>(i + 1));
        EXPECT_EQ(history.text(history.index() - 1), QString::fromLatin1(steps[i].text));
        EXPECT_EQ(doc.sequence().markers(), steps[i].markers);
        EXPECT_EQ(doc.sequence().beatGrid(), steps[i].grid);
        EXPECT_EQ(doc.kinds.back(), SequenceChange::Kind::Marks);
    }
    // The test decrements after comparing, so the unsigned i runs from 4 down to 0 without
    // wrapping.
    for (std::size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        history.undo();
        // Undoing step i must give the state of row i - 1, and undoing the first gives empty
        // marks. For i = 2 the grid goes back to empty while both markers stay.
        EXPECT_EQ(doc.sequence().markers(), i ? steps[i - 1].markers : std::vector<Marker>{});
        EXPECT_EQ(doc.sequence().beatGrid(), i ? steps[i - 1].grid : std::vector<double>{});
    }
    for (std::size_t i = 0; i < steps.size(); ++i)
        history.redo();
    EXPECT_EQ(doc.sequence().markers(), steps.back().markers);
    EXPECT_EQ(doc.sequence().frames(), frames);
    EXPECT_EQ(doc.sequence().selected(), 2);
    EXPECT_GT(history.memoryUsed(), 0u);
}

// A null command means there is nothing to push: the time already has a marker, the name is the
// same or empty, or the index is outside the list. With two markers, index 2 is the first one
// outside.
TEST(MarkCommands, RefusesEditsThatChangeNothing)
{
    SequenceDocument doc;
    doc.sequence().setMarkers({{0, "Start"}, {500, "Marker 2"}});
    EXPECT_EQ(SetMarkersCommand::add(doc, 500, "Again"), nullptr);
    EXPECT_EQ(SetMarkersCommand::rename(doc, 0, "Start"), nullptr);
    EXPECT_EQ(SetMarkersCommand::rename(doc, 0, ""), nullptr);
    EXPECT_EQ(SetMarkersCommand::rename(doc, 2, "Out"), nullptr);
    EXPECT_EQ(SetMarkersCommand::remove(doc, -1), nullptr);
    EXPECT_EQ(SetMarkersCommand::remove(doc, 2), nullptr);
    // The next number that is free, not a name already taken.
    EXPECT_EQ(defaultMarkerName(doc.sequence().markers()), QStringLiteral("Marker 3"));
    doc.sequence().setMarkers({{0, "Marker 1"}});
    EXPECT_EQ(defaultMarkerName(doc.sequence().markers()), QStringLiteral("Marker 2"));
    doc.sequence().setMarkers({{0, "Marker 2"}});
    // Number 1 is unused here, yet the name moves on to 3: a gap below is not filled.
    EXPECT_EQ(defaultMarkerName(doc.sequence().markers()), QStringLiteral("Marker 3"));
}

// The neighbours are strictly before and after. At 300 ms, marker 1 is the one at that time, so
// before is 0 and after is 2.
TEST(MarkCommands, NeighboursOfATime)
{
    const std::vector<Marker> m{{100, "a"}, {300, "b"}, {700, "c"}};
    struct Case
    {
        std::int64_t ms;
        // Indices into the marker list, not times; nullopt where there is no such marker.
        std::optional<int> before, after, at;
    } cases[] = {
        {0, std::nullopt, 0, std::nullopt}, {100, std::nullopt, 1, 0},
        {200, 0, 1, std::nullopt},          {300, 0, 2, 1},
        {700, 1, std::nullopt, 2},          {900, 2, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(markerBefore(m, c.ms), c.before);
        EXPECT_EQ(markerAfter(m, c.ms), c.after);
        EXPECT_EQ(markerAt(m, c.ms), c.at);
    }
}

TEST(MarkCommands, ATapRunIsOneStepUntilUndone)
{
    SequenceDocument doc;
    SequenceHistory history;
    // The last argument ties taps together: three pushes with the same number leave one step,
    // which holds the newest grid.
    history.push(new SetBeatGridCommand(doc, {0, 500}, QStringLiteral("Tap tempo"), 1));
    history.push(new SetBeatGridCommand(doc, {10, 510}, QStringLiteral("Tap tempo"), 1));
    history.push(new SetBeatGridCommand(doc, {20, 520}, QStringLiteral("Tap tempo"), 1));
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(doc.sequence().beatGrid(), (std::vector<double>{20, 520}));
    // The folded step keeps the grid from before the first tap, so a single undo skips {10, 510}
    // and {0, 500} and ends at the empty grid.
    history.undo();
    EXPECT_TRUE(doc.sequence().beatGrid().empty());
    history.redo();
    // Once undone, a later tap of the same run starts a step of its own.
    history.push(new SetBeatGridCommand(doc, {30, 530}, QStringLiteral("Tap tempo"), 1));
    EXPECT_EQ(history.count(), 2);
    // A different run number starts a new step even though nothing was undone in between.
    history.push(new SetBeatGridCommand(doc, {40, 540}, QStringLiteral("Tap tempo"), 2));
    EXPECT_EQ(history.count(), 3);
    // Two undos take off {40, 540} and {30, 530}; the folded first run is left.
    history.undo();
    history.undo();
    EXPECT_EQ(doc.sequence().beatGrid(), (std::vector<double>{20, 520}));
}

} // namespace

namespace {

// Frames are cut at each beat, the last one before a beat being shortened. From 100 ms with 200 ms
// frames, 200 + 70 reaches the beat at 370, then 200 + 200 + 100 reaches 870. If the span cannot
// be filled, the result is empty: after 1000 ms only three beats are left, not four.
TEST(BeatSpan, FramesEndOnEveryBeatOfTheSpan)
{
    const std::vector<double> beats{370.4, 870.2, 1370, 1870, 2370};
    using D = std::vector<std::uint16_t>;
    struct Case
    {
        const char* name;
        double startMs;
        int beats, frameMs;
        D expected;
    } cases[] = {
        {"an intro up to the first beat, then beat by beat", 100, 2, 200, {200, 70, 200, 200, 100}},
        {"frames longer than a beat: one per beat", 370, 3, 1000, {500, 500, 500}},
        {"a start on a beat counts from it", 870.2, 1, 300, {300, 200}},
        {"a beat exactly divided", 1370, 1, 250, {250, 250}},
        {"too few beats left", 1000, 4, 100, {}},
        {"no beats", 0, 0, 100, {}},
        {"no duration", 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const D got = durationsOnBeats(c.startMs, beats, c.beats, c.frameMs);
        EXPECT_EQ(got, c.expected);
        // Wherever frames were made, each beat of the span is a frame's start or the end.
        double at = std::round(c.startMs);
        std::vector<double> edges{at};
        for (const auto d : got)
            edges.push_back(at += d);
        for (const double b : beats) {
            // Frame edges are whole milliseconds and beats are not, hence the half millisecond of
            // slack. A start of 370 counts as standing on the beat at 370.4, and an end at 870
            // still includes the beat at 870.2.
            if (!got.empty() && b > c.startMs + 0.5 && b <= edges.back() + 0.5) {
                // Comparing doubles exactly works here, since each edge is a rounded start plus
                // whole durations.
                EXPECT_NE(std::find(edges.begin(), edges.end(), std::round(b)), edges.end()) << b;
            }
        }
    }
}

} // namespace
