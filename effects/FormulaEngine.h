#pragma once

#include "CubeModel.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <time.h>

class QJSEngine;
class QJSValue;

namespace effects {

// How much time a formula's frame has used so far.
class FrameClock
{
public:
    virtual ~FrameClock() = default;
    // Called on the thread about to run a frame: counting starts here.
    virtual void start() = 0;
    // Time used since start(); called from the watchdog's thread while the frame runs.
    virtual std::chrono::nanoseconds used() const = 0;
};

// The processor time of the thread that called start(). Time the thread spends waiting for
// a processor on a loaded machine does not count: the same formula passes or fails the same
// way whatever else runs.
class ThreadCpuClock final : public FrameClock
{
public:
    void start() override;
    std::chrono::nanoseconds used() const override;

private:
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID;
    std::chrono::nanoseconds m_start{0};
};

// Runs the user's formula for lit(x, y, z, t, frame) in Qt's JavaScript engine, one frame of
// 512 calls at a time. The engine is bare: the language's own objects and Math, nothing that
// reaches files, the network or other processes. Math.random is replaced by a generator
// seeded from the effect's seed, so a formula that uses it repeats like the other effects.
//
// A frame that uses more processor time than the limit is interrupted from a watchdog thread;
// endless recursion ends in the engine's RangeError. Both become an EffectError with a message. The
// engine belongs to the thread that made this object; interrupt() may come from any.
class FormulaEngine
{
public:
    static constexpr int FrameLimitMs = 200;

    // Compiles `text`, an expression or a function body; throws EffectError with the line and
    // the engine's message when it does not compile.
    // `clock` measures each frame against the limit; the thread's processor time when null.
    FormulaEngine(const QString& text, std::uint64_t seed, int frameLimitMs = FrameLimitMs,
                  std::unique_ptr<FrameClock> clock = nullptr);
    ~FormulaEngine();
    FormulaEngine(const FormulaEngine&) = delete;
    FormulaEngine& operator=(const FormulaEngine&) = delete;

    // True when `text` was taken as a function body (it has a return), false for an expression.
    bool isBody() const { return m_body; }

    // Evaluates every LED for time `t` (seconds) and frame number `frame`. Throws EffectError
    // naming the frame, the line and the message for a run-time error, the time limit or
    // interrupt().
    void frame(CubeBuffer& cube, double t, int frame);

    // Stops a frame in progress on another thread soon; this and every later frame throw.
    void interrupt();

private:
    class Watchdog;
    QString describe(const QJSValue& error) const;

    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<QJSValue> m_frameFunction;
    std::unique_ptr<FrameClock> m_clock;
    std::unique_ptr<Watchdog> m_watchdog;
    int m_lines;
    int m_limitMs;
    bool m_body = false;
    std::atomic<bool> m_stopped{false};
};

} // namespace effects
