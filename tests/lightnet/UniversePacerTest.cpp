#include "UniversePacer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

using namespace lightnet;

namespace {

struct Sent
{
    std::int64_t ms;
    std::size_t universe;
    std::uint8_t level;
};

// Each millisecond up to `endMs` the pacer is offered what `levelAt` says for each universe
// and asked what is due, as the window's timer would; returns what went out.
std::vector<Sent> run(UniversePacer& pacer, std::size_t universes, std::int64_t endMs,
                      const std::function<std::uint8_t(std::size_t, std::int64_t)>& levelAt)
{
    std::vector<Sent> sent;
    pacer.reset(universes);
    for (std::int64_t ms = 0; ms <= endMs; ++ms) {
        std::vector<std::array<std::uint8_t, 4>> data(universes);
        for (std::size_t u = 0; u < universes; ++u) {
            data[u].fill(levelAt(u, ms));
            pacer.offer(u, data[u]);
        }
        const auto wait = pacer.msUntilDue(ms);
        const auto due = pacer.takeDue(ms);
        // The timer is set from msUntilDue: it must say 0 exactly when something is due.
        EXPECT_EQ(wait == 0, !due.empty()) << ms;
        for (const std::size_t u : due)
            sent.push_back({ms, u, data[u][0]});
    }
    return sent;
}

std::vector<std::int64_t> timesOf(const std::vector<Sent>& sent, std::size_t universe)
{
    std::vector<std::int64_t> out;
    for (const Sent& s : sent)
        if (s.universe == universe)
            out.push_back(s.ms);
    return out;
}

} // namespace

TEST(UniversePacer, AChangeGoesOutWithThreeRepeatsThenTheKeepAlive)
{
    UniversePacer pacer;
    const std::int64_t period = pacer.periodMs();
    EXPECT_EQ(period, 23); // 44 a second at most
    // Universe 0 changes at 100 ms; universe 1 never does.
    const auto sent = run(pacer, 2, 3000, [](std::size_t u, std::int64_t ms) {
        return static_cast<std::uint8_t>(u == 0 && ms >= 100 ? 9 : 1);
    });
    EXPECT_EQ(timesOf(sent, 0),
              (std::vector<std::int64_t>{0, period, 2 * period, 3 * period, 100, 100 + period,
                                         100 + 2 * period, 100 + 3 * period, 100 + 3 * period + 900,
                                         100 + 3 * period + 1800, 100 + 3 * period + 2700}));
    EXPECT_EQ(timesOf(sent, 1),
              (std::vector<std::int64_t>{0, period, 2 * period, 3 * period, 3 * period + 900,
                                         3 * period + 1800, 3 * period + 2700}));
    static_assert(UniversePacer::KeepAliveMs >= 800 && UniversePacer::KeepAliveMs <= 1000);
}

TEST(UniversePacer, RateIsCappedPerUniverseAndTheNewestFrameAlwaysGoesOut)
{
    for (const int rate : {UniversePacer::DefaultRate, 100}) {
        SCOPED_TRACE(rate);
        UniversePacer pacer;
        pacer.setRate(rate);
        // 200 frames a second for one second, then the last frame stands.
        const auto sent = run(pacer, 3, 1500, [](std::size_t u, std::int64_t ms) {
            return static_cast<std::uint8_t>(std::min<std::int64_t>(ms, 1000) / 5 + u);
        });
        for (std::size_t u = 0; u < 3; ++u) {
            const auto times = timesOf(sent, u);
            std::size_t inFirstSecond = 0;
            for (std::size_t i = 0; i < times.size(); ++i) {
                inFirstSecond += times[i] < 1000;
                if (i > 0) {
                    EXPECT_GE(times[i] - times[i - 1], pacer.periodMs());
                }
            }
            EXPECT_LE(inFirstSecond, static_cast<std::size_t>(rate));
            EXPECT_GE(inFirstSecond, static_cast<std::size_t>(rate) - 2);
        }
        // Whatever was sent was the newest frame at that moment, and the last frame went out.
        for (const Sent& s : sent)
            EXPECT_EQ(s.level, std::min<std::int64_t>(s.ms, 1000) / 5 + s.universe);
        EXPECT_EQ(sent.back().level, 1000 / 5 + sent.back().universe);
    }
}

TEST(UniversePacer, RateIsClampedAndResetSendsEverythingAnew)
{
    UniversePacer pacer;
    pacer.setRate(0);
    EXPECT_EQ(pacer.rate(), 1);
    pacer.setRate(100000);
    EXPECT_EQ(pacer.rate(), UniversePacer::HighestRate);
    pacer.reset(1);
    EXPECT_FALSE(pacer.msUntilDue(0).has_value()) << "nothing offered yet";
    const std::array<std::uint8_t, 2> data{1, 2};
    pacer.offer(0, data);
    pacer.offer(5, data); // beyond the count: ignored
    EXPECT_EQ(pacer.takeDue(0), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(pacer.takeDue(1).empty());
    pacer.reset(1);
    pacer.offer(0, data);
    EXPECT_EQ(pacer.takeDue(1), (std::vector<std::size_t>{0}));
}
