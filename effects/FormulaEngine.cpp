#include "FormulaEngine.h"

#include "Params.h"

#include <QJSEngine>
#include <QJSValue>
#include <QRegularExpression>

#include <chrono>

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
// replaces it cannot break the frame.
const QString FrameLoop = QStringLiteral(
    "(function (f, U8) { return function (t, frame) { var out = new U8(512);"
    " for (var z = 0; z < 8; ++z) for (var y = 0; y < 8; ++y) for (var x = 0; x < 8; ++x)"
    " out[z * 64 + (7 - y) * 8 + x] = f(x, y, z, t, frame) ? 1 : 0;"
    " return out.buffer; }; })");

} // namespace

// Interrupts the engine when a frame is still running at its deadline. Armed for each frame,
// disarmed after it; it waits on a condition variable, so it costs nothing in between.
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

    void arm(int limitMs)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_armed = true;
            m_fired = false;
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        }
        m_wake.notify_one();
    }

    // True when the deadline passed before this.
    bool disarm()
    {
        const std::lock_guard lock(m_mutex);
        m_armed = false;
        return m_fired;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
                std::chrono::steady_clock::now() >= m_deadline) {
                m_fired = true;
                m_armed = false;
                m_engine.setInterrupted(true);
            }
        }
    }

    QJSEngine& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_armed = false;
    bool m_fired = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread; // last: it starts running in the constructor
};

FormulaEngine::FormulaEngine(const QString& text, std::uint64_t seed, int frameLimitMs)
    : m_engine(std::make_unique<QJSEngine>()), m_lines(static_cast<int>(text.count(u'\n')) + 1),
      m_limitMs(frameLimitMs)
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
    m_watchdog->arm(m_limitMs);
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
