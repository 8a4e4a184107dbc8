#include "TimeAxis.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

std::vector<std::int64_t> startsOf(const std::vector<std::uint16_t>& durationsMs)
{
    std::vector<std::int64_t> starts{0};
    starts.reserve(durationsMs.size() + 1);
    for (const std::uint16_t d : durationsMs) {
        if (d == 0)
            throw std::invalid_argument("a frame's duration is 0");
        starts.push_back(starts.back() + d);
    }
    return starts;
}

} // namespace

TimeAxis TimeAxis::fixedSlots(const std::vector<std::uint16_t>& durationsMs, int slotPx)
{
    if (slotPx < 1)
        throw std::invalid_argument("a slot is narrower than one pixel");
    TimeAxis axis;
    axis.m_startMs = startsOf(durationsMs);
    axis.m_edgePx.resize(axis.m_startMs.size());
    for (std::size_t i = 0; i < axis.m_edgePx.size(); ++i)
        axis.m_edgePx[i] = static_cast<std::int64_t>(i) * slotPx;
    return axis;
}

TimeAxis TimeAxis::timeScaled(const std::vector<std::uint16_t>& durationsMs, double pxPerSecond)
{
    if (!(pxPerSecond > 0) || !std::isfinite(pxPerSecond))
        throw std::invalid_argument("the time scale is not positive");
    TimeAxis axis;
    axis.m_startMs = startsOf(durationsMs);
    axis.m_edgePx.resize(axis.m_startMs.size());
    for (std::size_t i = 0; i < axis.m_edgePx.size(); ++i)
        axis.m_edgePx[i] =
            std::llround(static_cast<double>(axis.m_startMs[i]) * pxPerSecond / 1000.0);
    return axis;
}

TimeAxis TimeAxis::evenSlots(const std::vector<std::uint16_t>& durationsMs, double pxPerFrame)
{
    if (!(pxPerFrame > 0) || !std::isfinite(pxPerFrame))
        throw std::invalid_argument("the frame scale is not positive");
    TimeAxis axis;
    axis.m_startMs = startsOf(durationsMs);
    axis.m_edgePx.resize(axis.m_startMs.size());
    // A hair over the exact place: a scale chosen to make n frames fill w pixels must end
    // them at w, not at w - 1 after a rounding error in the last bit.
    for (std::size_t i = 0; i < axis.m_edgePx.size(); ++i)
        axis.m_edgePx[i] =
            static_cast<std::int64_t>(std::floor(static_cast<double>(i) * pxPerFrame + 1e-6));
    return axis;
}

TimeAxis::Span TimeAxis::framesIn(std::int64_t fromPx, std::int64_t toPx) const
{
    const int n = count();
    fromPx = std::max<std::int64_t>(fromPx, 0);
    if (toPx <= fromPx || fromPx >= totalPx() || n == 0)
        return {0, -1};
    // The last edge at or left of fromPx: a slot reaching in from the left, unless slots
    // start right at fromPx, in which case the first of those (0 wide ones included).
    const auto after = std::upper_bound(m_edgePx.begin(), m_edgePx.end(), fromPx);
    int first = static_cast<int>(after - m_edgePx.begin()) - 1;
    if (m_edgePx[static_cast<std::size_t>(first)] == fromPx)
        first = static_cast<int>(std::lower_bound(m_edgePx.begin(), m_edgePx.end(), fromPx) -
                                 m_edgePx.begin());
    const int last =
        std::min(n - 1, static_cast<int>(std::lower_bound(m_edgePx.begin(), m_edgePx.end(), toPx) -
                                         m_edgePx.begin()) -
                            1);
    return {first, last};
}

std::int64_t TimeAxis::startMs(int frame) const
{
    return m_startMs.at(static_cast<std::size_t>(frame));
}

std::int64_t TimeAxis::leftPx(int frame) const
{
    return m_edgePx.at(static_cast<std::size_t>(frame));
}

std::int64_t TimeAxis::widthPx(int frame) const
{
    return m_edgePx.at(static_cast<std::size_t>(frame) + 1) - leftPx(frame);
}

int TimeAxis::frameAtX(double x) const
{
    if (!(x >= 0) || x >= static_cast<double>(totalPx()))
        return -1;
    // The last edge at or left of x; slots of width 0 share their edge with the next slot,
    // and upper_bound skips past them to the slot that really holds x.
    const auto it = std::upper_bound(m_edgePx.begin(), m_edgePx.end(), x,
                                     [](double v, std::int64_t e) { return v < static_cast<double>(e); });
    return static_cast<int>(it - m_edgePx.begin()) - 1;
}

int TimeAxis::frameAtMs(double ms) const
{
    if (!(ms >= 0) || ms >= static_cast<double>(totalMs()))
        return -1;
    const auto it = std::upper_bound(m_startMs.begin(), m_startMs.end(), ms,
                                     [](double v, std::int64_t s) { return v < static_cast<double>(s); });
    return static_cast<int>(it - m_startMs.begin()) - 1;
}

double TimeAxis::msAtX(double x) const
{
    if (!(x > 0))
        return 0;
    if (x >= static_cast<double>(totalPx()))
        return static_cast<double>(totalMs());
    const int f = frameAtX(x);
    const auto i = static_cast<std::size_t>(f);
    const double into = (x - static_cast<double>(m_edgePx[i])) /
                        static_cast<double>(m_edgePx[i + 1] - m_edgePx[i]);
    return static_cast<double>(m_startMs[i]) +
           into * static_cast<double>(m_startMs[i + 1] - m_startMs[i]);
}

double TimeAxis::xAtMs(double ms) const
{
    if (!(ms > 0))
        return 0;
    if (ms >= static_cast<double>(totalMs()))
        return static_cast<double>(totalPx());
    const auto i = static_cast<std::size_t>(frameAtMs(ms));
    const double into = (ms - static_cast<double>(m_startMs[i])) /
                        static_cast<double>(m_startMs[i + 1] - m_startMs[i]);
    return static_cast<double>(m_edgePx[i]) +
           into * static_cast<double>(m_edgePx[i + 1] - m_edgePx[i]);
}
