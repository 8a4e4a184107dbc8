/*
 * Works out zoom steps, the contents and shade of each overview pixel column, and the ticks of the
 * time ruler. For the overview, Summary turns frames and selection into running totals, column()
 * asks the axis which frames share a pixel and reads their totals, and shade() turns the lit share
 * into a colour. The totals are a snapshot, so rebuild() has to run after a change before columns
 * are read. The tick functions keep no state and work from the visible time range and its pixels
 * per millisecond.
 */
#include "StripOverview.h"

#include "CubeModel.h"
#include "FrameSelection.h"
#include "Sequence.h"
#include "TimeAxis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace StripOverview {

double zoomedIn(double scale, int maxZoom)
{
    // Capping at 1 makes a step from 0.6 stop at the thumbnails' own size instead of 1.2; above
    // that, steps go to the next whole zoom, 2.5 to 3.
    if (scale < 1)
        return std::min(1.0, scale * 2);
    return std::min<double>(maxZoom, std::floor(scale) + 1);
}

double zoomedOut(double scale, double fitScale)
{
    // Rounding up first takes 2.5 to 2 and 1.5 to 1, so a fractional scale also lands on a whole
    // zoom.
    if (scale > 1)
        return std::max(1.0, std::ceil(scale) - 1);
    // The last step out lands on the whole strip in view, not half of it.
    return std::min(scale, std::max(fitScale, scale / 2));
}

double fitScale(double stripPxAtOne, int viewPx)
{
    if (viewPx < 1 || stripPxAtOne <= viewPx)
        return 1;
    return viewPx / stripPxAtOne;
}

int litCount(const std::uint8_t* cube)
{
    // Eight LEDs a word: a byte's top bit set when the byte is not 0, then counted. The
    // summary of a long animation reads every frame after each change.
    constexpr std::uint64_t Low7 = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t High = 0x8080808080808080ull;
    int lit = 0;
    for (int i = 0; i < CubeBytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, cube + i, sizeof word);
        // Adding 0x7f to a byte's low seven bits carries into its top bit when one of them is set:
        // 0x01 becomes 0x80, 0x00 only 0x7f. The sum is at most 0xfe, so nothing spills into the
        // next byte. The OR catches 0x80, whose low bits are all zero.
        lit += std::popcount((((word & Low7) + Low7) | word) & High);
    }
    return lit;
}

void Summary::rebuild(const Sequence& sequence, const FrameSelection& selection)
{
    const std::vector<Frame>& frames = sequence.frames();
    const std::size_t n = frames.size();
    // New entries are the dark block, counted as 0: right for every dark default frame.
    m_counted.resize(n);
    m_countedLit.resize(n, 0);
    // Entry i holds the total of the frames before i, so both lists are one longer than the strip.
    // Lit counts 3, 0, 5 give 0, 3, 3, 8, and frames 1 to 2 hold 8 - 3 = 5.
    m_lit.assign(n + 1, 0);
    m_selected.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const SharedCube& cube = frames[i].cube;
        // Blocks are compared by position, so after an insertion the frames behind it are counted
        // again unless their new neighbour shares the same block.
        if (!m_counted[i].sharesWith(cube)) {
            m_counted[i] = cube;
            m_countedLit[i] = litCount(cube.data());
        }
        m_lit[i + 1] = m_lit[i] + m_countedLit[i];
        m_selected[i + 1] = m_selected[i] + (selection.contains(static_cast<int>(i)) ? 1 : 0);
    }
}

double Summary::litMean(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (last < first)
        return 0;
    const auto sum =
        m_lit[static_cast<std::size_t>(last) + 1] - m_lit[static_cast<std::size_t>(first)];
    return static_cast<double>(sum) / (static_cast<double>(last - first + 1) * CubeBytes);
}

int Summary::selectedIn(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (last < first)
        return 0;
    return m_selected[static_cast<std::size_t>(last) + 1] -
           m_selected[static_cast<std::size_t>(first)];
}

Column column(const TimeAxis& axis, const Summary& summary, int current, std::int64_t x)
{
    const TimeAxis::Span span = axis.framesIn(x, x + 1);
    Column c;
    // A column without frames keeps the defaults, whose last of -1 lies below first.
    if (span.last < span.first)
        return c;
    c.first = span.first;
    c.last = span.last;
    c.lit = summary.litMean(span.first, span.last);
    c.selected = summary.selectedIn(span.first, span.last) > 0;
    c.current = current >= span.first && current <= span.last;
    return c;
}

Rgb shade(double lit)
{
    // The square root lifts a frame with a few lit LEDs clear of a dark one.
    const double t = std::sqrt(std::clamp(lit, 0.0, 1.0));
    // Each channel runs from grey 60 to its lit value. A share of 0.04 has root 0.2 and gives 99,
    // 95, 76.
    const auto mix = [t](int from, int to) {
        return static_cast<int>(std::lround(from + (to - from) * t));
    };
    return {mix(60, 255), mix(60, 236), mix(60, 140)};
}

double secondStep(double pxPerMs)
{
    static constexpr double Steps[] = {10,    20,     50,     100,    200,    500,
                                       1000,  2000,   5000,   10000,  15000,  30000,
                                       60000, 120000, 300000, 600000, 900000, 1800000};
    for (const double step : Steps)
        if (step * pxPerMs >= MinLabelPx)
            return step;
    // Hours, then 2, 5 and 10 of them, and so on.
    double step = 3'600'000;
    // The factors 2, 2.5, 2 repeat, giving 2, 5, 10, 20, 50 hours. The limit on i ends the loop
    // when pxPerMs is zero and no step could ever be wide enough.
    for (int i = 0; step * pxPerMs < MinLabelPx && i < 60; ++i)
        step *= i % 3 == 1 ? 2.5 : 2;
    return step;
}

QString rulerTimeText(double ms, double stepMs)
{
    // Rounding before the split keeps floating-point error out of the digits: 59999.9999 reads
    // "1:00", not "59 s".
    const auto whole = static_cast<std::int64_t>(std::llround(ms));
    const int decimals = stepMs < 100 ? 2 : stepMs < 1000 ? 1 : 0;
    auto fraction = [&](std::int64_t inSecondMs) {
        if (decimals == 0)
            return QString();
        QString f = QStringLiteral("%1").arg(inSecondMs, 3, 10, QChar(u'0')).left(decimals);
        while (f.endsWith(u'0'))
            f.chop(1);
        return f.isEmpty() ? QString() : u'.' + f;
    };
    if (whole < 60'000)
        return QString::number(whole / 1000) + fraction(whole % 1000) + QStringLiteral(" s");
    const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
    const std::int64_t seconds = whole / 1000;
    const QString tail = two(seconds % 60) + fraction(whole % 1000);
    if (seconds < 3600)
        return QString::number(seconds / 60) + u':' + tail;
    return QString::number(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + tail;
}

std::vector<Tick> secondTicks(double fromMs, double toMs, double pxPerMs)
{
    std::vector<Tick> ticks;
    // Written as negated comparisons so that NaN is turned away too.
    if (!(pxPerMs > 0) || !(toMs >= fromMs))
        return ticks;
    const double step = secondStep(pxPerMs);
    int parts = 1;
    if (step / 5 * pxPerMs >= MinTickPx)
        parts = 5;
    else if (step / 2 * pxPerMs >= MinTickPx)
        parts = 2;
    const double minor = step / parts;
    // Ticks are whole multiples of the minor step counted from time zero, so they stay at the same
    // times while the view scrolls and no error adds up. The 1e-9 keeps a tick lying exactly on
    // either edge when the division comes out slightly off.
    const auto firstK = static_cast<std::int64_t>(std::ceil(std::max(fromMs, 0.0) / minor - 1e-9));
    const auto lastK = static_cast<std::int64_t>(std::floor(toMs / minor + 1e-9));
    for (std::int64_t k = firstK; k <= lastK; ++k) {
        const double ms = static_cast<double>(k) * minor;
        const bool major = k % parts == 0;
        ticks.push_back({ms, major, major ? rulerTimeText(ms, step) : QString()});
    }
    return ticks;
}

std::vector<Tick> barTicks(const std::vector<double>& beatsMs, int beatsPerBar, double fromMs,
                           double toMs, double pxPerMs)
{
    std::vector<Tick> ticks;
    if (beatsMs.empty() || beatsPerBar < 1 || !(pxPerMs > 0))
        return ticks;
    const double beatMs =
        beatsMs.size() > 1 ? (beatsMs.back() - beatsMs.front()) / double(beatsMs.size() - 1) : 0;
    const double barPx = beatMs * beatsPerBar * pxPerMs;
    // Doubling means that each label kept on zooming out was already there before. With 500 ms
    // beats, 4 to a bar and 0.01 px per ms, a bar is 20 px, so every becomes 4 and bars 1, 5, 9
    // are labelled. A single beat has no spacing and barPx is 0; the upper bound then ends the
    // loop.
    std::int64_t every = 1;
    while (every * barPx < MinLabelPx && every < (std::int64_t(1) << 40))
        every *= 2;
    const bool beatsShown = every == 1 && beatMs * pxPerMs >= MinTickPx;
    const bool barsShown = barPx >= MinTickPx;
    // The binary searches need the beats in ascending order.
    const auto begin = std::lower_bound(beatsMs.begin(), beatsMs.end(), fromMs);
    const auto end = std::upper_bound(beatsMs.begin(), beatsMs.end(), toMs);
    for (auto it = begin; it != end; ++it) {
        // Counted from the song's first beat, not the first in view, so bar numbers don't change
        // with scrolling.
        const auto index = static_cast<std::int64_t>(it - beatsMs.begin());
        if (index % beatsPerBar != 0) {
            if (beatsShown)
                ticks.push_back({*it, false, QString()});
            continue;
        }
        const std::int64_t bar = index / beatsPerBar;
        if (bar % every == 0)
            ticks.push_back({*it, true, QString::number(bar + 1)});
        else if (barsShown)
            ticks.push_back({*it, false, QString()});
    }
    return ticks;
}

} // namespace StripOverview
