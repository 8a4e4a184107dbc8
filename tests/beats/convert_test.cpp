// vellmoor-convert --beats, run as a script would run it.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SoxTracks.h"

namespace vellmoor::beats {
namespace {

struct Outcome
{
    int exitCode = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Outcome convert(const std::string& program, const std::string& arguments)
{
    const std::string out = testing::scratchPath("out.txt");
    const std::string err = testing::scratchPath("err.txt");
    const int status = std::system((program + " " + arguments + " >'" + out + "' 2>'" + err + "'").c_str());
    Outcome r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = linesOf(out);
    r.err = linesOf(err);
    return r;
}

TEST(ConvertBeats, PrintsTheTempoAndEachBeatInMilliseconds)
{
    ASSERT_TRUE(testing::haveProgram("sox")) << "sox is not installed; this test needs it";
    const std::string track = testing::clickTrack("convert.wav", 150, 30, 0.37);
    const Outcome r = convert(VELLMOOR_CONVERT, "--beats '" + track + "'");
    ASSERT_EQ(r.exitCode, 0) << (r.err.empty() ? "" : r.err[0]);
    EXPECT_TRUE(r.err.empty());
    ASSERT_EQ(r.out.size(), 31u);
    EXPECT_EQ(r.out[0], "tempo: 150.0 BPM");
    for (size_t k = 0; k < 30; ++k) {
        const double expected = 370.0 + 400.0 * static_cast<double>(k);
        EXPECT_NEAR(std::stod(r.out[k + 1]), expected, 15.0) << "beat " << k;
        EXPECT_EQ(r.out[k + 1].find_first_not_of("0123456789"), std::string::npos)
            << "whole milliseconds: " << r.out[k + 1];
    }
}

TEST(ConvertBeats, SaysSoWhenThereIsNoSteadyBeat)
{
    ASSERT_TRUE(testing::haveProgram("sox")) << "sox is not installed; this test needs it";
    const std::string tone = testing::scratchPath("tone.wav");
    testing::run("sox -n -r 44100 -c 1 '" + tone + "' synth 8 sine 440 vol 0.5");
    const Outcome r = convert(VELLMOOR_CONVERT, "--beats '" + tone + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::vector<std::string>{"tempo: none (no steady beat)"});
}

TEST(ConvertBeats, FailuresExitWithOneLine)
{
    const std::string text = testing::scratchPath("notes.ogg");
    std::ofstream(text) << "no sound here\n";
    // A copy of the converter in a folder without the layer finds none.
    const std::string lonely = testing::scratchPath("lonely");
    std::filesystem::create_directory(lonely);
    const std::string copy = lonely + "/vellmoor-convert";
    std::filesystem::copy_file(VELLMOOR_CONVERT, copy);
    struct Case
    {
        const char* name;
        std::string program;
        std::string arguments;
        int exitCode;
        std::string err;
    };
    const std::vector<Case> cases{
        {"not a sound", VELLMOOR_CONVERT, "--beats '" + text + "'", 2,
         "vellmoor-convert: Cannot read " + text + ": it is no sound the audio layer can decode"},
        {"missing file", VELLMOOR_CONVERT, "--beats '" + text + ".missing'", 2,
         "vellmoor-convert: Cannot read " + text +
             ".missing: it is no sound the audio layer can decode"},
        {"no layer", copy, "--beats '" + text + "'", 2,
         "vellmoor-convert: the audio layer libvellmoor-audio.so was not found or is too old, so "
         "no sound can be read"},
        {"no sound named", VELLMOOR_CONVERT, "--beats", 1,
         "vellmoor-convert: --beats takes one sound file and nothing else"},
        {"something more", VELLMOOR_CONVERT, "--beats '" + text + "' out.ledseq", 1,
         "vellmoor-convert: --beats takes one sound file and nothing else"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the system's library path the copy cannot reach a layer installed elsewhere.
        const Outcome r = convert("env -u LD_LIBRARY_PATH " + c.program, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.out.empty());
        ASSERT_GE(r.err.size(), 1u);
        EXPECT_EQ(r.err[0], c.err);
        EXPECT_EQ(r.err.size(), c.exitCode == 2 ? 1u : 2u) << "one line, and the help hint";
    }
}

} // namespace
} // namespace vellmoor::beats
