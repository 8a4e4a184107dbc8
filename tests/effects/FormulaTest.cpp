// The formula effect: results against the same computation in C++, errors with their lines,
// the time limit, endless recursion, and an engine with nothing beyond the language.
#include "EffectFixtures.h"
#include "EffectRender.h"
#include "FormulaEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace fx;
using effects::EffectError;

namespace {

// The text goes in as one "key=value" assignment although it may contain "=" itself, as "y == 0"
// does. A formula that fails throws out of here; formulaError() is the helper for those.
std::vector<CubeBuffer> formulaFrames(const QString& text, int frames, int durationMs = 50)
{
    return run("formula", {"expression=" + text}, frames, 1, durationMs);
}

// The message a formula's frames or its compilation end with; empty when it runs.
QString formulaError(const QString& text, int frames = 5)
{
    // Compiling and running are separate steps that throw the same type, so one handler covers
    // both. Any other exception leaves the function and fails the test.
    try {
        const effects::Effect& f = effects::named("formula");
        const effects::Params p = effects::Params::fromAssignments(f, {"expression=" + text});
        // Comes before rendering, so a syntax error is reported with its line alone, while an
        // error from render() also names the frame.
        f.check(p);
        effects::RenderSpec spec;
        spec.frames = frames;
        effects::render(f, p, spec);
    } catch (const EffectError& e) {
        return e.message();
    }
    return {};
}

// JavaScript rounds halves upwards, whereas std::round() rounds them away from zero: -2.5 gives -2
// here and in the formula, but -3 with std::round().
double jsRound(double v)
{
    return std::floor(v + 0.5);
}

TEST(FormulaEffect, ThreeFormulasGiveWhatTheSameComputationGivesInCxx)
{
    const struct
    {
        const char* formula;
        std::function<bool(int x, int y, int z, double t, int frame)> same;
    } cases[] = {
        {"y == Math.round(3.5 + 3.5*Math.sin(x/2 + t*4))",
         [](int x, int y, int, double t, int) {
             // Division in the formula is never integer division, hence 2.0: x = 3 has to give 1.5
             // and not 1.
             return y == jsRound(3.5 + 3.5 * std::sin(x / 2.0 + t * 4));
         }},
        {"(x * 3 + y * 5 + z * 7 + frame) % 4 == 0",
         [](int x, int y, int z, double, int frame) {
             return (x * 3 + y * 5 + z * 7 + frame) % 4 == 0;
         }},
        {"var d = Math.abs(x - 3.5) + Math.abs(z - 3.5);\n"
         "if (d > 6)\n"
         "    return false;\n"
         "return y <= (frame % 8) - d / 2;",
         [](int x, int y, int z, double, int frame) {
             const double d = std::abs(x - 3.5) + std::abs(z - 3.5);
             return d <= 6 && y <= (frame % 8) - d / 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        const int durationMs = 37;
        const auto frames = formulaFrames(QString::fromUtf8(c.formula), 30, durationMs);
        int lit = 0;
        for (int k = 0; k < 30; ++k) {
            // Time is in seconds and is multiplied out for each frame, not summed up, so that
            // rounding errors do not build up over the frames. Frame 10 is at 0.37 s.
            const double t = k * (durationMs / 1000.0);
            CubeBuffer expected{};
            for (int x = 0; x < 8; ++x)
                for (int y = 0; y < 8; ++y)
                    for (int z = 0; z < 8; ++z)
                        if (c.same(x, y, z, t, k))
                            effects::light(expected, x, y, z);
            ASSERT_EQ(frames[static_cast<std::size_t>(k)], expected) << "frame " << k;
            lit += count(expected);
        }
        // Guards against a comparison that holds only because both sides are dark.
        EXPECT_GT(lit, 100);
    }
}

TEST(FormulaEffect, ErrorsNameTheFrameTheLineAndTheEnginesMessage)
{
    const struct
    {
        const char* formula;
        // Only the start is compared, because what follows a bare "SyntaxError: " or "RangeError:
        // " is the engine's own wording.
        const char* message; // the start of it
    } cases[] = {
        {"x == \n y +* 2", "line 2: SyntaxError: "},
        {"var a = 1;\nvar b = ;\nreturn a;", "line 2: SyntaxError: "},
        {"(x", "line 1: SyntaxError: "},
        {"import('/etc/passwd')", "line 1: SyntaxError: "},
        {"var a = 1;\n\nreturn a + nothere;",
         "frame 0, line 3: ReferenceError: nothere is not defined"},
        {"if (frame == 3)\n    throw new Error('late');\nreturn true;",
         "frame 3, line 2: Error: late"},
        {"return x.y.z;", "frame 0, line 1: TypeError: "},
        {"throw 5;", "frame 0: the formula threw \"5\""},
        {"function r(n) { return r(n + 1) + 1; }\nreturn r(0);",
         "frame 0, line 1: RangeError: Maximum call stack size exceeded"},
        {"  \n ", "the formula is empty"},
    };
    for (const auto& c : cases) {
        const QString message = formulaError(QString::fromUtf8(c.formula));
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message)))
            << c.formula << "\n  gave: " << message.toStdString();
        EXPECT_FALSE(message.contains(u'\n'));
    }
    // A trailing semicolon still reads as an expression, not as a body that returns nothing.
    EXPECT_EQ(count(formulaFrames(QStringLiteral("y == 0;"), 1)[0]), 64);
    EXPECT_EQ(count(formulaFrames(QStringLiteral("return y == 0"), 1)[0]), 64);
}

TEST(FormulaEffect, AFrameRunningLongerThanTheLimitIsStoppedAndLaterFramesNeverRun)
{
    QElapsedTimer clock;
    clock.start();
    // Frames 0 and 1 pass, so the limit applies to a single frame, and the message has to name the
    // one that hung.
    EXPECT_EQ(formulaError(QStringLiteral("while (frame == 2) {}\nreturn true;")),
              "frame 2: the formula ran longer than 200 ms and was stopped");
    EXPECT_EQ(formulaError(QStringLiteral("for (;;) ;")),
              "frame 0: the formula ran longer than 200 ms and was stopped");
    // Each stop comes at the limit, not after some long grace.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(FormulaEngine, InterruptFromAnotherThreadStopsAFrameInProgress)
{
    // A limit far beyond the test's life: only interrupt() can end this frame.
    effects::FormulaEngine engine(QStringLiteral("while (true) {}"), 1, 3'600'000);
    std::thread other([&] {
        // Lets the frame get going first, so the interrupt meets running code.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.interrupt();
    });
    CubeBuffer cube{};
    try {
        engine.frame(cube, 0, 0);
        ADD_FAILURE() << "the frame ran to its end";
    } catch (const EffectError& e) {
        // The wording differs from that of the time limit, which shows which of the two ended the
        // frame.
        EXPECT_EQ(e.message(), "frame 0: the formula was stopped");
    }
    // Joined on both paths above and before the engine, which the thread uses, is destroyed. A
    // thread object destroyed unjoined would end the program.
    other.join();
}

TEST(FormulaEngine, OffersTheLanguageAndMathButNothingThatReachesOutside)
{
    // Every LED lights only if each of these holds.
    const char* const checks[] = {
        "typeof Math.sin == 'function'",
        "typeof JSON.parse == 'function'",
        "typeof console == 'undefined'",
        "typeof print == 'undefined'",
        "typeof Qt == 'undefined'",
        "typeof require == 'undefined'",
        "typeof XMLHttpRequest == 'undefined'",
        "typeof gc == 'undefined'",
        "typeof load == 'undefined'",
        "typeof readFile == 'undefined'",
        "typeof quit == 'undefined'",
        "typeof process == 'undefined'",
    };
    for (const char* check : checks)
        EXPECT_EQ(count(formulaFrames(QString::fromLatin1(check), 1)[0]), 512) << check;
}

TEST(EffectRender, MakesTheFramesOnItsThreadAndReportsAFormulasFailure)
{
    const effects::Effect& formula = effects::named("formula");
    const struct
    {
        const char* formula;
        const char* error; // empty: all frames made
    } cases[] = {
        {"(x + y + frame) % 3 == 0", ""},
        {"function r(n) { return [r(n + 1)]; }\nreturn r(0);", "frame 0, line 1: RangeError: "},
        {"while (frame == 4) {}\nreturn false;", "frame 4: the formula ran longer than 200 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        effects::RenderSpec spec;
        spec.frames = 12;
        const effects::Params p =
            effects::Params::fromAssignments(formula, {QStringLiteral("expression=") + c.formula});
        effects::EffectRender render(formula, p, spec);
        QElapsedTimer clock;
        clock.start();
        // The deadline turns a render that never finishes into a failed test instead of a hang.
        while (!render.finished() && clock.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_TRUE(render.finished());
        // Tests the first character, which is the terminating zero when no error is expected.
        if (*c.error != 0)
            EXPECT_TRUE(render.error().startsWith(QLatin1String(c.error)))
                << render.error().toStdString();
        else
            EXPECT_EQ(render.error(), QString());
        if (*c.error == 0) {
            ASSERT_EQ(render.ready(), 12);
            // The same effect, parameters and spec rendered in the calling thread must give
            // identical frames.
            const auto direct = effects::render(formula, p, spec);
            for (int k = 0; k < 12; ++k)
                EXPECT_EQ(render.frame(k), direct[static_cast<std::size_t>(k)]);
        }
    }
}

TEST(EffectRender, StoppingEndsAFrameInProgressWithoutCallingItAFailure)
{
    const effects::Effect& formula = effects::named("formula");
    effects::RenderSpec spec;
    // Far more frames than can be made before stop() is called; each runs the loop below once for
    // each of its 512 LEDs.
    spec.frames = 10000;
    const effects::Params p = effects::Params::fromAssignments(
        formula, {QStringLiteral("expression=var s = 0; for (var i = 0; i < 300; ++i) s += i; "
                                 "return s % 2 == 0;")});
    effects::EffectRender render(formula, p, spec);
    QElapsedTimer clock;
    clock.start();
    // Also ends when the render finishes early, so a formula error shows up in the message below
    // instead of using up the whole deadline.
    while (render.ready() < 1 && !render.finished() && clock.elapsed() < 20000)
        QThread::msleep(1);
    ASSERT_GE(render.ready(), 1) << render.error().toStdString();
    render.stop();
    while (!render.finished() && clock.elapsed() < 20000)
        QThread::msleep(1);
    ASSERT_TRUE(render.finished());
    EXPECT_LT(render.ready(), 10000);
    // Stopping interrupts the formula, yet the interruption must not surface as an error.
    EXPECT_EQ(render.error(), QString());
}

} // namespace

namespace {

TEST(EffectRender, MakesNoMoreThanItsLeadBeyondTheFrameShowing)
{
    const effects::Effect& rain = effects::named("rain");
    effects::RenderSpec spec;
    spec.frames = 1000;
    effects::EffectRender render(rain, effects::Params::defaults(rain), spec, 20);
    // Waits for the expected number of frames, then a little longer, and returns the count it
    // finds. Too few frames show as a smaller number after ten seconds, too many as a larger one.
    const auto settled = [&](int expected) {
        QElapsedTimer clock;
        clock.start();
        while (render.ready() < expected && clock.elapsed() < 10000)
            QThread::msleep(1);
        QThread::msleep(30); // time to run past it, if it would
        return render.ready();
    };
    // Before any frame is reported as showing, the lead of 20 allows frames 0 to 19.
    EXPECT_EQ(settled(20), 20);
    render.showing(100);
    // Frame 100 itself and 20 beyond it: frames 0 to 120 are 121.
    EXPECT_EQ(settled(121), 121);
    // Frame 50 alone would allow only 71, but the 121 already made stay ready.
    render.showing(50); // an earlier frame (the loop starting over) holds nothing back
    EXPECT_EQ(settled(121), 121);
    render.showing(990);
    // 990 + 1 + 20 would be 1011, so the end of the effect is the limit here and the render
    // finishes.
    EXPECT_EQ(settled(1000), 1000);
    EXPECT_TRUE(render.finished());
    const auto direct = effects::render(rain, effects::Params::defaults(rain), spec);
    EXPECT_EQ(render.frame(999), direct[999]);
}

TEST(FormulaEffect, AValueThatIsNoNumberOrBooleanIsAnErrorSayingWhatItMustBe)
{
    struct Case
    {
        const char* formula;
        const char* gave; // after "frame N: at x=.., y=.., z=.. the formula gave "
    };
    // Text is refused although JavaScript would count '0' as true. Other cases hide the bad value
    // behind a condition: the one with 'yes' passes for x below 5, and the function turns up only
    // from frame 2 on.
    const Case cases[] = {
        {"'0'", "frame 0: at x=0, y=0, z=0 the formula gave the text \"0\""},
        {"({})", "frame 0: at x=0, y=0, z=0 the formula gave an object"},
        {"[]", "frame 0: at x=0, y=0, z=0 the formula gave an array"},
        {"null", "frame 0: at x=0, y=0, z=0 the formula gave null"},
        {"x < 5 ? true : 'yes'", "frame 0: at x=5, y=0, z=0 the formula gave the text \"yes\""},
        {"frame < 2 || Math.sin", "frame 2: at x=0, y=0, z=0 the formula gave a function"},
        {"var lit = y == 0;", "frame 0: at x=0, y=0, z=0 the formula gave undefined"},
        {"if (z == 7) return true;", "frame 0: at x=0, y=0, z=0 the formula gave undefined"},
    };
    for (const Case& c : cases) {
        const QString message = formulaError(QString::fromUtf8(c.formula));
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.gave)))
            << c.formula << "\n  gave: " << message.toStdString();
        EXPECT_TRUE(message.contains("a frame's value must be a number or a boolean"))
            << message.toStdString();
    }
    // A body that forgets its return is told so.
    EXPECT_TRUE(formulaError("var lit = y == 0;").contains("function body must return"));
    // Numbers count by their truth, NaN and 0 dark, as before.
    const auto frames = formulaFrames(QStringLiteral("x == 0 ? NaN : x == 1 ? 0 : x == 2 ? 2.5 : "
                                                     "x == 3"),
                                      1);
    // NaN and 0 leave x = 0 and x = 1 dark, 2.5 lights x = 2, and the comparison lights x = 3
    // only: two planes of 64.
    EXPECT_EQ(count(frames[0]), 2 * 64);
}

// A clock the test sets by hand, for the formula's time limit.
class HandClock final : public effects::FrameClock
{
public:
    // The time used is fixed from the start and start() does not reset it, so each frame sees the
    // same amount.
    explicit HandClock(std::chrono::nanoseconds used) : m_used(used) {}
    void start() override { ++starts; }
    std::chrono::nanoseconds used() const override { return m_used; }
    // Atomic, so it may be counted on one thread and read on another.
    std::atomic<int> starts{0};

private:
    std::chrono::nanoseconds m_used;
};

TEST(FormulaEngine, TheLimitCountsTheFramesOwnTimeOnItsClockNotTheWallClock)
{
    using namespace std::chrono_literals;
    // A frame that takes far longer than 1 ms of wall time, which a loaded machine stretches
    // further; on a clock that says it used nothing it must run to its end.
    {
        auto clock = std::make_unique<HandClock>(0ns);
        // Taken before the clock is moved into the engine, which owns it afterwards. The reference
        // is good while the engine lives, hence the check inside this block.
        HandClock& hand = *clock;
        // The long loop runs only for the LED at 0, 0, 0, so once a frame and not 512 times. The
        // limit is 1 ms, which the loop would exceed on a clock that followed real time.
        effects::FormulaEngine engine(
            QStringLiteral("if (x + y + z == 0) for (var i = 0; i < 3e6; ++i) ;\nreturn y == 0;"),
            1, 1, std::move(clock));
        CubeBuffer cube{};
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_NO_THROW(engine.frame(cube, 0, frame));
            EXPECT_EQ(count(cube), 64);
        }
        EXPECT_EQ(hand.starts, 3) << "each frame is measured from its own start";
    }
    // A clock that says the time is used up stops even a frame that would never end.
    {
        // The time used equals the limit exactly, so reaching the limit already stops the frame.
        effects::FormulaEngine engine(QStringLiteral("while (true) {}"), 1, 40,
                                      std::make_unique<HandClock>(40ms));
        CubeBuffer cube{};
        try {
            engine.frame(cube, 0, 0);
            ADD_FAILURE() << "the frame ran to its end";
        } catch (const EffectError& e) {
            EXPECT_EQ(e.message(), "frame 0: the formula ran longer than 40 ms and was stopped");
        }
    }
}

TEST(ThreadCpuClock, CountsTheThreadsWorkAndNotItsWaiting)
{
    using namespace std::chrono_literals;
    effects::ThreadCpuClock clock;
    clock.start();
    std::this_thread::sleep_for(200ms);
    // Sleeping uses no processor time however busy the machine is.
    EXPECT_LT(clock.used(), 100ms);
    // Work does: this loop ends only because the clock moves.
    std::uint64_t rounds = 0;
    // That at least one round runs also shows that less than 5 ms had been counted when the loop
    // began, sleep included.
    while (clock.used() < 5ms)
        ++rounds;
    EXPECT_GT(rounds, 0u);
}

} // namespace
