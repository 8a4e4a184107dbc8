// The substitute controller's input from light-show programs, with the program's clock given
// by the test: an E1.31 source back after the standard's 2.5 s of silence starts afresh, and
// of two sources on the universe the one of higher priority is shown.
#include "NetworkInput.h"
#include "Golden.h"
#include "Options.h"

#include <gtest/gtest.h>

using namespace cubesim;

namespace {

NetworkInput::Outcome feed(NetworkInput& input, const golden::E131Fields& f, std::int64_t nowMs)
{
    const golden::Bytes bytes = golden::e131(f);
    return input.take(bytes.data(), bytes.size(), nowMs);
}

} // namespace

TEST(NetworkInput, E131SourceBackAfterThePauseIsShown)
{
    for (const std::int64_t pauseMs : {2499, 2500}) {
        Options options;
        options.universe = 3;
        NetworkInput input(NetworkInput::Kind::E131, options);
        golden::E131Fields show;
        show.universe = 3;
        std::int64_t now = 1000;
        for (int n = 0; n < 15; ++n) {
            show.sequence = static_cast<std::uint8_t>(n);
            ASSERT_TRUE(feed(input, show, now).frame);
        }
        // Restarted at 0: the same stream within the timeout, a new one after it.
        now += pauseMs;
        int shown = 0;
        for (int n = 0; n < 12; ++n) {
            show.sequence = static_cast<std::uint8_t>(n);
            shown += feed(input, show, now).frame.has_value();
        }
        EXPECT_EQ(shown, pauseMs < 2500 ? 0 : 12) << "after " << pauseMs << " ms";
        EXPECT_EQ(input.ignoredCount(), pauseMs < 2500 ? 12 : 0);
    }
}

TEST(NetworkInput, E131HighestPriorityIsShown)
{
    NetworkInput input(NetworkInput::Kind::E131, Options{});
    golden::E131Fields backup;
    backup.cidFirst = 0x40;
    golden::E131Fields main;
    main.cidFirst = 0x10;
    main.priority = 150;
    main.slotLevels[5] = 255;
    for (int n = 1; n <= 3; ++n) {
        backup.sequence = main.sequence = static_cast<std::uint8_t>(n);
        const auto fromMain = feed(input, main, n * 20);
        ASSERT_TRUE(fromMain.frame);
        EXPECT_EQ((*fromMain.frame)[5], 1);
        EXPECT_TRUE(feed(input, backup, n * 20 + 10).ignored) << n;
    }
    // The main console falls silent: 2.5 s after its last packet the backup is shown.
    backup.sequence = 4;
    EXPECT_TRUE(feed(input, backup, 60 + 2499).ignored);
    backup.sequence = 5;
    const auto fromBackup = feed(input, backup, 60 + 2500);
    ASSERT_TRUE(fromBackup.frame);
    EXPECT_EQ((*fromBackup.frame)[5], 0);
}
