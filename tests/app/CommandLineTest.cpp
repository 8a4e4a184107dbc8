#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, ArgumentsTable)
{
    const struct
    {
        QStringList args;
        Action action;
        QString file;
        QString errorPart;
    } cases[] = {
        {{}, Action::Run, "", ""},
        {{"cube.ledp"}, Action::Run, "cube.ledp", ""},
        {{"/tmp/with space.ledp"}, Action::Run, "/tmp/with space.ledp", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"cube.ledp", "-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"-v"}, Action::Version, "", ""},
        {{"--frobnicate"}, Action::Error, "", "unknown option: --frobnicate"},
        {{"a.ledp", "b.ledp"}, Action::Error, "", "only one file"},
        // After "--" even a name that looks like an option is a file.
        {{"--", "--help"}, Action::Run, "--help", ""},
        {{"--", "-odd.ledp"}, Action::Run, "-odd.ledp", ""},
    };
    for (const auto& c : cases) {
        const CommandLine got = parseCommandLine(c.args);
        const std::string label = c.args.join(' ').toStdString();
        EXPECT_EQ(got.action, c.action) << label;
        EXPECT_EQ(got.file, c.file) << label;
        EXPECT_TRUE(got.error.contains(c.errorPart)) << label << ": " << got.error.toStdString();
    }
}

TEST(CommandLineTest, HelpAndVersionAreFoundBeforeQtSeesTheArguments)
{
    const char* withQtOption[] = {"vellmoor", "-platform", "offscreen", "--version"};
    CommandLine found;
    ASSERT_TRUE(asksForHelpOrVersion(4, withQtOption, found));
    EXPECT_EQ(found.action, Action::Version);

    const char* fileAfterDashes[] = {"vellmoor", "--", "--help"};
    CommandLine none;
    EXPECT_FALSE(asksForHelpOrVersion(3, fileAfterDashes, none));
    const char* plain[] = {"vellmoor", "cube.ledp"};
    EXPECT_FALSE(asksForHelpOrVersion(2, plain, none));
}

TEST(CommandLineTest, VersionNamesTheAudioLayerOrItsAbsence)
{
    EXPECT_TRUE(versionText("/opt/x/lib/vellmoor/libvellmoor-audio.so")
                    .contains("audio layer: /opt/x/lib/vellmoor/libvellmoor-audio.so"));
    EXPECT_TRUE(versionText("").contains("audio layer: not found"));
    EXPECT_TRUE(versionText("").startsWith(QStringLiteral("Vellmoor " VELLMOOR_VERSION)));
}

} // namespace
