/*
 * Draws a song's waveform, beats and play position along the strip's time axis, and a matching
 * play line over the strip itself. In SoundLane, painting, clicks and the play head share xAtMs()
 * and msAtX(), which carry the axis on past the last frame so that a longer song still has a
 * place. StripPlayHead is a see-through child of the strip's viewport and follows its size through
 * an event filter. Both widgets repaint when the strip emits laidOut, as their positions depend on
 * its scroll and zoom.
 */
#include "SoundLane.h"

#include "FrameStrip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr QColor WaveColour(60, 140, 90);
constexpr QColor BeatColour(230, 150, 30);
constexpr QColor PlayHeadColour(220, 40, 40);
constexpr int BeatTickPx = 8;

} // namespace

SoundLane::SoundLane(const FrameStrip& strip, QWidget* parent) : QWidget(parent), m_strip(strip)
{
    setFixedHeight(LaneHeight);
    // Qt then does not clear the background first; paintEvent() must therefore fill the whole
    // exposed rectangle itself, as it does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressEnvelope"));
    m_progress->setRange(0, 100);
    m_progress->hide();
    connect(&strip, &FrameStrip::laidOut, this, qOverload<>(&QWidget::update));
}

QSize SoundLane::sizeHint() const
{
    return {m_strip.sizeHint().width(), LaneHeight};
}

void SoundLane::setEnvelope(std::vector<float> peaks, double perSecond)
{
    m_peaks = std::move(peaks);
    // Without a positive rate the peaks have no place in time, so they are dropped and no waveform
    // is drawn.
    m_perSecond = perSecond > 0 ? perSecond : 0;
    if (m_perSecond == 0)
        m_peaks.clear();
    update();
}

void SoundLane::setProgress(std::optional<int> percent)
{
    m_progress->setVisible(percent.has_value());
    if (percent)
        m_progress->setValue(*percent);
}

void SoundLane::setTempoText(const QString& text)
{
    if (text == m_tempoText)
        return;
    m_tempoText = text;
    update();
}

void SoundLane::setBeats(std::vector<double> beatsMs)
{
    m_beatsMs = std::move(beatsMs);
    // paintEvent() finds the first beat in view by binary search, which needs ascending order.
    std::sort(m_beatsMs.begin(), m_beatsMs.end());
    update();
}

void SoundLane::setPlayHead(std::optional<double> ms)
{
    if (ms == m_playHeadMs)
        return;
    // Three pixels cover the line and a neighbour on each side, which spares a repaint of the
    // whole waveform at every step of playback. With no play head the rectangle is empty and
    // update() does nothing.
    const auto column = [this](std::optional<double> at) {
        if (!at)
            return QRect();
        const auto x = static_cast<int>(std::lround(xAtMs(*at)));
        return QRect(x - 1, 0, 3, height());
    };
    update(column(m_playHeadMs));
    m_playHeadMs = ms;
    update(column(ms));
}

void SoundLane::clear()
{
    m_peaks.clear();
    m_perSecond = 0;
    m_beatsMs.clear();
    m_playHeadMs.reset();
    m_lastClickMs.reset();
    m_tempoText.clear();
    setProgress(std::nullopt);
    update();
}

// The lane's x for the axis's 0, measured through the common window because lane and viewport have
// different parents. It turns negative once the strip is scrolled further than the viewport is
// inset.
int SoundLane::originX() const
{
    const QWidget* viewport = m_strip.viewport();
    return viewport->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x() -
           m_strip.scrollX();
}

double SoundLane::msPerPxPastEnd() const
{
    // Past the last frame the song goes on at the last frame's scale.
    const TimeAxis& axis = m_strip.axis();
    const int last = axis.count() - 1;
    // At least 1, so a last frame of no width cannot cause a division by 0. A last frame of 50 ms
    // drawn 100 px wide gives 0.5 ms per pixel, which puts a point 200 ms past the end 400 px
    // beyond the last frame.
    const auto width = static_cast<double>(std::max<std::int64_t>(1, axis.widthPx(last)));
    return static_cast<double>(axis.totalMs() - axis.startMs(last)) / width;
}

double SoundLane::xAtMs(double ms) const
{
    const TimeAxis& axis = m_strip.axis();
    if (ms > static_cast<double>(axis.totalMs()))
        return static_cast<double>(axis.totalPx()) + originX() +
               (ms - static_cast<double>(axis.totalMs())) / msPerPxPastEnd();
    return axis.xAtMs(ms) + originX();
}

// The inverse of xAtMs(), and it must switch scale at the same point: at 0.5 ms per pixel, 400 px
// past the end gives back 200 ms.
double SoundLane::msAtX(double x) const
{
    const TimeAxis& axis = m_strip.axis();
    const double along = x - originX();
    if (along > static_cast<double>(axis.totalPx()))
        return static_cast<double>(axis.totalMs()) +
               (along - static_cast<double>(axis.totalPx())) * msPerPxPastEnd();
    return axis.msAtX(along);
}

float SoundLane::peakBetween(double fromMs, double toMs) const
{
    const auto n = static_cast<std::ptrdiff_t>(m_peaks.size());
    // The start is rounded down and the end up, so a block only partly covered still counts. At
    // 100 peaks per second, 1003 to 1007 ms becomes 100.3 to 100.7 and reads block 100.
    const auto first = std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(std::floor(fromMs * m_perSecond / 1000.0)), 0, n);
    const auto last = std::clamp<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(std::ceil(toMs * m_perSecond / 1000.0)), first + 1, n);
    if (first >= n)
        return 0;
    return *std::max_element(m_peaks.begin() + first, m_peaks.begin() + last);
}

void SoundLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Base));
    const int origin = originX();
    // Left of the origin there is no time to draw. The end below is one past the last exposed
    // column, as QRect::right() is inclusive.
    const int from = std::max(exposed.left(), origin);
    const int to = exposed.right() + 1;
    const int mid = height() / 2;
    if (!m_peaks.empty()) {
        painter.setPen(WaveColour);
        for (int x = from; x < to; ++x) {
            // Each column takes the loudest peak up to where the next begins, so a short bang is
            // not skipped when zoomed out. In a lane 60 px high a peak of 1 reaches from 2 to 58,
            // and silence leaves a single pixel in the middle.
            const float peak = peakBetween(msAtX(x), msAtX(x + 1));
            const int half = static_cast<int>(std::lround(peak * static_cast<float>(mid - 2)));
            painter.drawLine(x, mid - half, x, mid + half);
        }
    }
    painter.setPen(BeatColour);
    const double fromMs = msAtX(from);
    const double toMs = msAtX(to);
    for (auto it = std::lower_bound(m_beatsMs.begin(), m_beatsMs.end(), fromMs);
         it != m_beatsMs.end() && *it < toMs; ++it) {
        const int x = static_cast<int>(std::lround(xAtMs(*it)));
        painter.drawLine(x, 0, x, BeatTickPx);
        painter.drawLine(x, height() - 1 - BeatTickPx, x, height() - 1);
    }
    if (!m_tempoText.isEmpty()) {
        // Over the waveform, where the lane starts, whatever is scrolled under it.
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect().adjusted(4, BeatTickPx + 1, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                         m_tempoText);
    }
    if (m_playHeadMs) {
        painter.setPen(PlayHeadColour);
        const int x = static_cast<int>(std::lround(xAtMs(*m_playHeadMs)));
        painter.drawLine(x, 0, x, height() - 1);
    }
}

void SoundLane::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    const double origin = originX();
    // Past the last frame the lane may still show sound, but there is no frame to choose. Such a
    // click leaves m_lastClickMs as it was.
    if (x < origin || x >= origin + static_cast<double>(m_strip.axis().totalPx()))
        return;
    m_lastClickMs = msAtX(x);
    const int frame = m_strip.axis().frameAtMs(*m_lastClickMs);
    if (frame >= 0)
        emit frameChosen(frame);
}

void SoundLane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is in no layout, so it is centred by hand: half the lane's width and 20 px high.
    m_progress->setGeometry(width() / 4, height() / 2 - 10, width() / 2, 20);
}

StripPlayHead::StripPlayHead(FrameStrip& strip) : QWidget(strip.viewport()), m_strip(strip)
{
    // The overlay covers the whole viewport, so without this it would take the clicks and drags
    // meant for the strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(strip.viewport()->rect());
    strip.viewport()->installEventFilter(this);
    connect(&strip, &FrameStrip::laidOut, this, qOverload<>(&QWidget::update));
    hide();
}

void StripPlayHead::setPlayHead(std::optional<double> ms)
{
    if (ms == m_ms)
        return;
    // Only the columns of the old and the new line: the strip under this overlay repaints
    // whatever it uncovers, and its thumbnails are not cheap.
    const auto column = [this](std::optional<double> at) {
        if (!at)
            return QRect();
        // The overlay's left edge is the viewport's, so only the scroll offset is subtracted and
        // no mapping through the window is needed.
        const auto x = static_cast<int>(std::lround(m_strip.axis().xAtMs(*at))) - m_strip.scrollX();
        return QRect(x - 1, 0, 3, height());
    };
    const QRect before = column(m_ms);
    m_ms = ms;
    if (ms && !isVisible()) {
        show();
        // Puts the line above any other children of the viewport.
        raise();
    } else if (!ms) {
        hide();
    }
    update(before);
    update(column(ms));
}

bool StripPlayHead::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip.viewport() && event->type() == QEvent::Resize)
        setGeometry(m_strip.viewport()->rect());
    // The resize is only observed: the base class returns false, so the viewport still handles the
    // event.
    return QWidget::eventFilter(watched, event);
}

void StripPlayHead::paintEvent(QPaintEvent*)
{
    if (!m_ms)
        return;
    QPainter painter(this);
    painter.setPen(PlayHeadColour);
    const auto x = static_cast<int>(std::lround(m_strip.axis().xAtMs(*m_ms))) - m_strip.scrollX();
    painter.drawLine(x, 0, x, height() - 1);
}
