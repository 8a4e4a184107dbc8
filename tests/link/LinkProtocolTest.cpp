#include "LinkProtocol.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(WireOrder, EditorIndicesGoToTheirWirePositions)
{
    struct Row
    {
        int index, layer, row, column, wire;
    } table[] = {{0, 0, 0, 0, 448}, {1, 0, 0, 1, 449},  {8, 0, 1, 0, 384},
                 {56, 0, 7, 0, 0},  {64, 1, 0, 0, 456}, {511, 7, 7, 7, 63}};
    for (const Row& r : table) {
        EXPECT_EQ(WirePosition(r.layer, r.row, r.column), r.wire) << r.index;
        CubeBuffer cube{};
        cube[r.index] = 1;
        const WireFrame frame = BuildWireFrame(cube);
        for (int p = 0; p < CubeBytes; ++p)
            ASSERT_EQ(frame[p], p == r.wire ? 1 : 0) << "index " << r.index << " position " << p;
    }
}

TEST(WireOrder, EveryLedLandsOnItsOwnWirePosition)
{
    CubeBuffer cube;
    for (int i = 0; i < CubeBytes; ++i)
        cube[i] = static_cast<std::uint8_t>(i % 251);
    const WireFrame frame = BuildWireFrame(cube);
    std::vector<bool> seen(CubeBytes);
    for (int layer = 0; layer < 8; ++layer)
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                const int wire = WirePosition(layer, row, column);
                ASSERT_EQ(frame[wire], cube[CubeIndex(layer, row, column)]) << wire;
                seen.at(wire) = true;
            }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), CubeBytes) << "no two LEDs share a slot";
}

TEST(SetLedCommand, IsAlways520BytesWithOneDigitPerLed)
{
    WireFrame zeros{};
    EXPECT_EQ(SetLedCommand(zeros), "set_led " + QByteArray(512, '0'));
    WireFrame ones;
    ones.fill(1);
    EXPECT_EQ(SetLedCommand(ones), "set_led " + QByteArray(512, '1'));
    // Bytes from a loaded file other than 0 and 1 must not widen the frame.
    WireFrame mixed{};
    mixed[0] = 255;
    mixed[1] = 10;
    mixed[2] = 2;
    mixed[511] = 1;
    const QByteArray command = SetLedCommand(mixed);
    ASSERT_EQ(command.size(), 520);
    EXPECT_EQ(command.mid(8, 4), "1110");
    EXPECT_EQ(command.back(), '1');
}

TEST(ReplyText, CutFromTheEnd)
{
    EXPECT_EQ(CutReplyEnd("abc\n", 1), "abc");
    EXPECT_EQ(CutReplyEnd("abc", 0), "abc");
    EXPECT_EQ(CutReplyEnd("ab", 2), "");
    EXPECT_EQ(CutReplyEnd("a", 5), "");
}

TEST(ReplyText, DimensionTextFollowsTheSpaces)
{
    const std::pair<QString, QString> table[] = {
        {"set_xyz 8 8 8", "8x8x8"},
        {"set_xyz 8 8 8\n", "8x8x8\n"}, // nothing cut: the line end stays on Z
        {"set_xyz", "xxset_xyz"},       // no spaces: p1 = p2 = p3 = 1
        {"set_xyz 16 4 2", "16x4x2"},
        {"noise set_xyz 8 8 8", "set_xyzx8x8 8"}, // spaces counted from the start
        {"set_xyz 8", "xset_xyzx8"},
        // Each space is searched at or after the position the previous one gave.
        {" set_xyz 8 8 8", "set_xyzx8x8 8"},
        {"set_xyz  8 8 8", "x8x8 8"},
        {"set_xyz 8  8 8", "8xx8 8"},
    };
    for (const auto& [reply, expected] : table)
        EXPECT_EQ(DimensionText(reply), expected) << reply.toStdString();
}

TEST(ReplyText, ReplyTestsOfTheThreeCommands)
{
    EXPECT_TRUE(SetLedReplyAccepted("xxupdate_okyy"));
    EXPECT_FALSE(SetLedReplyAccepted("upda"));
    EXPECT_FALSE(SetLedReplyAccepted("update_o"));

    struct SizeCase
    {
        QString received;
        int trim;
        std::optional<QString> result;
    } sizes[] = {
        {"set_xyz 8 8 8\n", 1, "8x8x8"},  {"set_xyz 8 8 8\n", 0, "8x8x8\n"},
        {"set_xyz", 1, std::nullopt}, // the cut takes the tag's last letter
        {"set_xyz", 0, "xxset_xyz"},      {"set_xyzA", 1, "xxset_xyz"}, // no spaces
        {"update_ok\n", 1, std::nullopt}, {"", 1, std::nullopt},
    };
    for (const SizeCase& c : sizes)
        EXPECT_EQ(CubeSizeReply(c.received, c.trim), c.result) << c.received.toStdString();

    struct VersionCase
    {
        QString received;
        int trim;
        std::optional<QString> result;
    } versions[] = {
        {"Board 1.2\n", 1, "Board 1.2"}, {"Board 1.2\n", 0, "Board 1.2\n"},
        {"\n", 1, std::nullopt}, // only the cut characters: no reply yet
        {"", 0, std::nullopt},           {"ab", 3, std::nullopt},
    };
    for (const VersionCase& c : versions)
        EXPECT_EQ(VersionReply(c.received, c.trim), c.result) << c.received.toStdString();
}

TEST(ReplyText, BufferGathersPiecesUpToItsLimit)
{
    ReplyBuffer buffer;
    buffer.append("upda");
    buffer.append("te_ok");
    EXPECT_TRUE(SetLedReplyAccepted(buffer.text()));
    buffer.clear();
    const QByteArray chunk(40000, 'x');
    buffer.append(chunk);
    buffer.append(chunk);
    buffer.append(chunk);
    EXPECT_EQ(buffer.size(), ReplyBuffer::Limit);
}

TEST(PollLoop, CountsPolls)
{
    struct Case
    {
        int limit;
        int passOnPoll; // 0: never
        int polls;
    } cases[] = {{10, 0, 10}, {0, 0, 1}, {-5, 0, 1}, {1, 0, 1}, {10, 3, 3}, {10, 1, 1}, {2, 5, 2}};
    for (const Case& c : cases) {
        int polled = 0;
        const int polls = RunPollLoop(c.limit, [&] { return ++polled == c.passOnPoll; });
        EXPECT_EQ(polls, c.polls) << "limit " << c.limit;
        EXPECT_EQ(polled, c.polls);
    }
}

TEST(PollLoop, EachPollWaitsAtLeastOneClockTick)
{
    const std::pair<int, int> table[] = {{1, 16}, {0, 16}, {-3, 16}, {16, 16}, {17, 17}, {50, 50}};
    for (const auto& [delay, wait] : table)
        EXPECT_EQ(ReplyPollWait(delay), wait) << delay;
}
