#include "BoardProtocol.h"
#include "Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cubesim;
using Kind = Command::Kind;

namespace {

std::string frameDigits(int litPosition)
{
    std::string digits(Leds, '0');
    if (litPosition >= 0)
        digits[static_cast<std::size_t>(litPosition)] = '1';
    return digits;
}

std::vector<Command> parseChunks(const std::vector<std::string>& chunks)
{
    CommandParser parser;
    std::vector<Command> out;
    for (const std::string& chunk : chunks) {
        parser.feed(chunk);
        while (auto command = parser.next())
            out.push_back(*command);
    }
    return out;
}

std::vector<Kind> kinds(const std::vector<Command>& commands)
{
    std::vector<Kind> out;
    for (const Command& c : commands)
        out.push_back(c.kind);
    return out;
}

} // namespace

TEST(BoardParser, CommandsSplitAnywhereOrRunTogetherComeOutWhole)
{
    const std::string frame = "set_led " + frameDigits(9);
    const std::string stream = "get_xyz" + frame + "version" + frame;
    // Every split point of the stream into two reads gives the same four commands.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        const auto commands = parseChunks({stream.substr(0, cut), stream.substr(cut)});
        ASSERT_EQ(kinds(commands),
                  (std::vector<Kind>{Kind::GetXyz, Kind::SetLed, Kind::Version, Kind::SetLed}))
            << "cut at " << cut;
        EXPECT_EQ(commands[1].frame[9], 1);
        EXPECT_EQ(commands[3].frame[8], 0);
    }
    // Byte by byte as well.
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    EXPECT_EQ(parseChunks(bytes).size(), 4u);
}

TEST(BoardParser, MalformedInputGivesOneErrorAndParsingGoesOn)
{
    struct Case
    {
        std::string input;
        std::vector<Kind> expected;
    } cases[] = {
        {"hello" + std::string("version"), {Kind::Malformed, Kind::Version}},
        {"set_led 01x" + std::string("get_xyz"), {Kind::Malformed, Kind::Malformed, Kind::GetXyz}},
        {"set_led " + std::string(100, '0') + "2" + "version",
         {Kind::Malformed, Kind::Malformed, Kind::Version}},
        {"setled version", {Kind::Malformed, Kind::Version}},
        {"\r\nget_xyz\n", {Kind::GetXyz}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinds(parseChunks({c.input})), c.expected) << c.input;
}

TEST(BoardParser, IncompleteCommandWaitsAndPendingStaysBounded)
{
    CommandParser parser;
    parser.feed("set_led " + std::string(511, '1'));
    EXPECT_FALSE(parser.next());
    parser.feed("ver");
    // The 512th digit must be 0 or 1; 'v' ends the frame as malformed.
    auto bad = parser.next();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->kind, Kind::Malformed);
    parser.feed(std::string(100000, 'z'));
    while (parser.next()) {
    }
    EXPECT_LE(parser.pending(), 8u);
}

TEST(BoardParser, RepliesEndInOneLineEnd)
{
    Command c;
    c.kind = Kind::SetLed;
    EXPECT_EQ(replyFor(c), "update_ok\n");
    c.kind = Kind::GetXyz;
    EXPECT_EQ(replyFor(c), "set_xyz 8 8 8\n");
    c.kind = Kind::Version;
    EXPECT_NE(replyFor(c).find("substitute"), std::string::npos);
    EXPECT_EQ(replyFor(c).back(), '\n');
    c.kind = Kind::Malformed;
    c.error = "unknown command";
    EXPECT_EQ(replyFor(c), "error: unknown command\n");
}

TEST(BoardFrame, WirePositionsLandOnTheEditorsCells)
{
    // editor index (layer*64 + row*8 + column) -> wire position
    const std::pair<int, int> table[] = {{0, 448}, {1, 449},  {8, 384},
                                         {56, 0},  {64, 456}, {511, 63}};
    for (auto [editorIndex, wire] : table) {
        Frame frame{};
        frame[wire] = 1;
        const Frame editor = editorOrder(frame);
        for (int i = 0; i < Leds; ++i)
            ASSERT_EQ(editor[i], i == editorIndex ? 1 : 0) << "wire " << wire << " index " << i;
    }
}

TEST(BoardFrame, RenderShowsLayersSideBySideRowsTopDown)
{
    Frame editor{};
    editor[0] = 1;              // layer 1, top row, left column
    editor[64 + 7 * 8 + 7] = 1; // layer 2, bottom row, right column
    const std::string text = renderLayers(editor);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].substr(0, 18), "Layer 1    Layer 2");
    EXPECT_EQ(lines[1].substr(0, 19), "#.......   ........");
    EXPECT_EQ(lines[8].substr(0, 19), "........   .......#");
}

TEST(BoardOptions, ParsesEveryOptionAndRefusesNonsense)
{
    std::string error;
    const auto o =
        parseOptions({"--host", "0.0.0.0", "--port", "0", "--delay", "20", "--split", "5",
                      "--no-reply", "--close-after", "3", "--quiet", "--dump", "/tmp/x"},
                     error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->host, "0.0.0.0");
    EXPECT_EQ(o->port, 0);
    EXPECT_EQ(o->delayMs, 20);
    EXPECT_EQ(o->splitMs, 5);
    EXPECT_TRUE(o->noReply);
    EXPECT_EQ(o->closeAfter, 3);
    EXPECT_TRUE(o->quiet);
    EXPECT_EQ(o->dumpDir, "/tmp/x");

    const std::vector<std::vector<std::string>> bad = {
        {"--port", "70000"},
        {"--port", "12ab"},
        {"--delay", "-1"},
        {"--bogus"},
        {"--port"},
        {"--receive", "e131,sacn"},
        {"--receive", "ddp,"},
        {"--receive", "e131", "--universe", "0"},
        {"--receive", "artnet", "--universe", "40000"},
        {"--universe", "64000"}};
    for (const auto& args : bad) {
        EXPECT_FALSE(parseOptions(args, error)) << args[0] << " " << args.back();
        EXPECT_FALSE(error.empty()) << args[0] << " " << args.back();
    }
    EXPECT_FALSE(parseOptions({"--quiet", "--help"}, error));
    EXPECT_TRUE(error.empty()) << "--help is no error";
}

TEST(BoardOptions, NetworkReceivers)
{
    std::string error;
    const auto none = parseOptions({}, error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->receiveE131 || none->receiveArtNet || none->receiveDdp);
    EXPECT_EQ(none->e131Universe(), 1);
    EXPECT_EQ(none->artNetPortAddress(), 0);
    EXPECT_EQ(none->e131Port, 5568);
    EXPECT_EQ(none->artNetPort, 6454);
    EXPECT_EQ(none->ddpPort, 4048);

    const auto o = parseOptions({"--receive", "ddp,e131", "--universe", "9", "--e131-port", "0",
                                 "--artnet-port", "7000", "--ddp-port", "7001"},
                                error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->receiveE131);
    EXPECT_FALSE(o->receiveArtNet);
    EXPECT_TRUE(o->receiveDdp);
    EXPECT_EQ(o->e131Universe(), 9);
    EXPECT_EQ(o->artNetPortAddress(), 9);
    EXPECT_EQ(o->e131Port, 0);
    EXPECT_EQ(o->artNetPort, 7000);
    EXPECT_EQ(o->ddpPort, 7001);

    const auto artnetZero = parseOptions({"--receive", "artnet", "--universe", "0"}, error);
    ASSERT_TRUE(artnetZero) << error;
    EXPECT_EQ(artnetZero->artNetPortAddress(), 0);
}
