#include "FormulaEngine.h"

#include "Params.h"

#include <QJSEngine>
#include <QJSValue>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace effects {

namespace {

// Everything the formula's text is put between. The user's first line stays the script's
// first line, so the engine's line numbers are the user's.
const QString ExpressionHead = QStringLiteral("(function (x, y, z, t, frame) { return (");
const QString ExpressionTail = QStringLiteral("\n); })");
const QString BodyHead = QStringLiteral("(function (x, y, z, t, frame) {");
const QString BodyTail = QStringLiteral("\n})");

// Seeds Math.random with a xorshift generator of its own; the state is never 0.
const QString SeededRandom = QStringLiteral(
    "(function (s) { Math.random = function () { s ^= s << 13; s ^= s >>> 17; s ^= s << 5; "
    "return (s >>> 0) / 4294967296; }; })");

// One call per frame: the loop over the LEDs runs in the engine, not one call from C++ per
// LED. The typed array's constructor is taken before the user's text runs, so a formula that
// replaces it cannot break the frame. A value that is neither a number nor a boolean is
// refused rather than taken for its truth: "0", {} and [] are all true in the language and a
// body that forgets its return gives undefined, and both would quietly light or darken the
// cube. The loop then returns no buffer and leaves what it found in its own `refused`, which
// the user's text cannot reach.
const QString FrameLoop = QStringLiteral(
    "(function (f, U8) { var isArray = Array.isArray, json = JSON.stringify;"
    " var describe = function (v) {"
    "  if (v === undefined) return 'undefined';"
    "  if (v === null) return 'null';"
    "  if (typeof v === 'string') return 'the text ' + json(String.prototype.slice.call(v, 0, 20));"
    "  if (isArray(v)) return 'an array';"
    "  if (typeof v === 'function') return 'a function';"
    "  if (typeof v === 'object') return 'an object';"
    "  return 'a ' + typeof v; };"
    " var loop = function (t, frame) { var out = new U8(512); loop.refused = undefined;"
    " for (var z = 0; z < 8; ++z) for (var y = 0; y < 8; ++y) for (var x = 0; x < 8; ++x) {"
    "  var v = f(x, y, z, t, frame);"
    "  if (typeof v !== 'number' && typeof v !== 'boolean') {"
    "   loop.refused = 'at x=' + x + ', y=' + y + ', z=' + z + ' the formula gave ' +"
    " describe(v); return undefined; }"
    "  out[z * 64 + (7 - y) * 8 + x] = v ? 1 : 0; }"
    " return out.buffer; }; return loop; })");

} // namespace

namespace {

std::chrono::nanoseconds readClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

void ThreadCpuClock::start()
{
    // The thread's own clock by id, so the watchdog's thread can read it.
    if (pthread_getcpuclockid(pthread_self(), &m_clock) != 0)
        m_clock = CLOCK_MONOTONIC;
    m_start = readClock(m_clock);
}

std::chrono::nanoseconds ThreadCpuClock::used() const
{
    return readClock(m_clock) - m_start;
}

// Interrupts the engine when a frame has used up its time. Armed for each frame, disarmed
// after it; it waits on a condition variable, so it costs nothing in between. A thread uses
// processor time no faster than the wall clock runs, so the watchdog sleeps for the time left
// and looks again.
class FormulaEngine::Watchdog
{
public:
    explicit Watchdog(QJSEngine& engine) : m_engine(engine), m_thread([this] { run(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void arm(const FrameClock& clock, int limitMs)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_armed = true;
            m_fired = false;
            m_clock = &clock;
            m_limit = std::chrono::milliseconds(limitMs);
        }
        m_wake.notify_one();
    }

    // True when the frame used up its time before this.
    bool disarm()
    {
        const std::lock_guard lock(m_mutex);
        m_armed = false;
        return m_fired;
    }

private:
    void run()
    {
        using namespace std::chrono;
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            const nanoseconds left = m_limit - m_clock->used();
            if (left <= nanoseconds::zero()) {
                m_fired = true;
                m_armed = false;
                m_engine.setInterrupted(true);
                continue;
            }
            m_wake.wait_for(lock, std::max<nanoseconds>(left, milliseconds(1)));
        }
    }

    QJSEngine& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_armed = false;
    bool m_fired = false;
    const FrameClock* m_clock = nullptr;
    std::chrono::nanoseconds m_limit{0};
    std::thread m_thread; // last: it starts running in the constructor
};

FormulaEngine::FormulaEngine(const QString& text, std::uint64_t seed, int frameLimitMs,
                             std::unique_ptr<FrameClock> clock)
    : m_engine(std::make_unique<QJSEngine>()),
      m_clock(clock ? std::move(clock) : std::make_unique<ThreadCpuClock>()),
      m_lines(static_cast<int>(text.count(u'\n')) + 1), m_limitMs(frameLimitMs)
{
    if (text.trimmed().isEmpty())
        throw EffectError(QStringLiteral("the formula is empty"));

    std::uint32_t state = static_cast<std::uint32_t>(seed ^ (seed >> 32)) * 2654435761u;
    if (state == 0)
        state = 1;
    m_engine->evaluate(SeededRandom).call({QJSValue(static_cast<double>(state))});
    const QJSValue typedArray = m_engine->globalObject().property(QStringLiteral("Uint8Array"));

    const QString fileName = QStringLiteral("formula");
    // A formula written as a statement ("y == 0;") is still meant as an expression.
    QString expression = text;
    while (!expression.isEmpty() &&
           (expression.back().isSpace() || expression.back() == QLatin1Char(';')))
        expression.chop(1);
    QJSValue function =
        m_engine->evaluate(ExpressionHead + expression + ExpressionTail, fileName, 1);
    if (function.isError() || !function.isCallable()) {
        const QJSValue asExpression = function;
        function = m_engine->evaluate(BodyHead + text + BodyTail, fileName, 1);
        m_body = true;
        if (function.isError() || !function.isCallable()) {
            // The message fits the form the user meant: a body says "return" somewhere.
            static const QRegularExpression returns(QStringLiteral("\\breturn\\b"));
            const QJSValue& shown = returns.match(text).hasMatch() ? function : asExpression;
            throw EffectError(shown.isError()
                                  ? describe(shown)
                                  : QStringLiteral("the formula is no expression and no "
                                                   "function body"));
        }
    }
    const QJSValue loop = m_engine->evaluate(FrameLoop);
    m_frameFunction = std::make_unique<QJSValue>(loop.call({function, typedArray}));
}

FormulaEngine::~FormulaEngine()
{
    // The watchdog refers to the engine; it goes first.
    m_watchdog.reset();
    m_frameFunction.reset();
}

QString FormulaEngine::describe(const QJSValue& error) const
{
    const QString message = error.toString();
    const int line = error.property(QStringLiteral("lineNumber")).toInt();
    if (line <= 0)
        return message;
    // The closing part after the user's text counts as the last line.
    return QStringLiteral("line %1: %2").arg(std::min(line, m_lines)).arg(message);
}

void FormulaEngine::frame(CubeBuffer& cube, double t, int frame)
{
    const auto stopped = [&] {
        return EffectError(QStringLiteral("frame %1: the formula was stopped").arg(frame));
    };
    if (m_stopped)
        throw stopped();
    if (!m_watchdog)
        m_watchdog = std::make_unique<Watchdog>(*m_engine);
    m_clock->start();
    m_watchdog->arm(*m_clock, m_limitMs);
    const QJSValue result = m_frameFunction->call({QJSValue(t), QJSValue(frame)});
    const bool overtime = m_watchdog->disarm();
    if (overtime || m_stopped) {
        m_engine->setInterrupted(m_stopped);
        if (m_stopped)
            throw stopped();
        throw EffectError(
            QStringLiteral("frame %1: the formula ran longer than %2 ms and was stopped")
                .arg(frame)
                .arg(m_limitMs));
    }
    const QByteArray bytes = m_engine->fromScriptValue<QByteArray>(result);
    if (bytes.size() != CubeBytes) {
        const QJSValue refused = m_frameFunction->property(QStringLiteral("refused"));
        if (refused.isString())
            throw EffectError(
                QStringLiteral("frame %1: %2; a frame's value must be a number or "
                               "a boolean (true or false)%3")
                    .arg(frame)
                    .arg(refused.toString())
                    .arg(m_body && refused.toString().endsWith(QLatin1String("undefined"))
                             ? QStringLiteral(", so every way through the "
                                              "function body must return one")
                             : QString()));
        if (result.isError()) {
            const QString what = describe(result);
            throw EffectError(QStringLiteral("frame %1%2%3")
                                  .arg(frame)
                                  .arg(what.startsWith(QLatin1String("line "))
                                           ? QStringLiteral(", ")
                                           : QStringLiteral(": "))
                                  .arg(what));
        }
        throw EffectError(QStringLiteral("frame %1: the formula threw %2")
                              .arg(frame)
                              .arg(quoted(result.toString())));
    }
    std::copy(bytes.begin(), bytes.end(), cube.begin());
}

void FormulaEngine::interrupt()
{
    m_stopped = true;
    m_engine->setInterrupted(true);
}

} // namespace effects
