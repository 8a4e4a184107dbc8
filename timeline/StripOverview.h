#pragma once

#include "Sequence.h"

#include <QString>

#include <cstdint>
#include <vector>

class FrameSelection;
class TimeAxis;

// The frame strip zoomed out beyond its thumbnails, and the time ruler above it: arithmetic
// only, so a window draws what these say and a test checks it without a display.
namespace StripOverview {

// Zoom is a scale of the slots against zoom 1: 1..MaxZoom thumbnails as they were, below 1
// an overview where a frame is a coloured bar, and below a pixel or two a shade in a
// density strip. Each step out halves the scale, each step in doubles it, and neither
// passes zoom 1 on the way, so the thumbnails' own size is always one step away.
double zoomedIn(double scale, int maxZoom);
double zoomedOut(double scale, double fitScale);
// The scale at which `stripPxAtOne` pixels (the whole strip at zoom 1) fill `viewPx`; 1
// when it fits at zoom 1 already.
double fitScale(double stripPxAtOne, int viewPx);

// Below this slot width a frame has no thumbnail but a bar.
inline constexpr double BarMinPx = 1.0;
// Slots at least this wide get a line between them, so single frames can be told apart.
inline constexpr double SeparatedPx = 4.0;

// How many of an LED cube's 512 LEDs are lit.
int litCount(const std::uint8_t* cube);

// Per frame: lit LEDs and whether it is selected, summed from the first frame on, so that
// what a pixel column of many frames shows is found in constant time whatever the number of
// frames in it. Rebuilt after a change of the animation or its selection; only pictures it
// has not counted before are counted, so moving through a long animation stays cheap.
class Summary
{
public:
    void rebuild(const Sequence& sequence, const FrameSelection& selection);
    int count() const { return static_cast<int>(m_lit.size()) - 1; }
    // Over frames first..last (inclusive, clamped to the strip).
    double litMean(int first, int last) const;
    int selectedIn(int first, int last) const;

private:
    std::vector<std::int64_t> m_lit{0};
    std::vector<int> m_selected{0};
    // What was counted for each frame: a copy shares the frame's picture block, so a frame
    // whose block is still the same one still has the same picture (a write to a shared
    // block gives the writer a block of its own).
    std::vector<SharedCube> m_counted;
    std::vector<int> m_countedLit;
};

// What one pixel column of the overview shows.
struct Column
{
    int first = 0; // frames drawn in it, first..last; last < first for none
    int last = -1;
    double lit = 0; // mean share of lit LEDs, 0..1
    bool selected = false;
    bool current = false;
};
// The column at `x` along the whole strip (viewport x + scroll).
Column column(const TimeAxis& axis, const Summary& summary, int current, std::int64_t x);

// A frame's bar colour for a share of lit LEDs: near black for a dark frame, the
// thumbnails' lit yellow for a full one, darker ones between. Red, green, blue.
struct Rgb
{
    int r, g, b;
};
Rgb shade(double lit);

// The time ruler: ticks at round times (or at bars of the song) with a label on the major
// ones, no two labels closer than MinLabelPx.
inline constexpr int MinLabelPx = 64;
inline constexpr int MinTickPx = 5;
struct Tick
{
    double ms;
    bool major;
    QString label; // empty on minor ticks
};
// Seconds over [fromMs, toMs] at `pxPerMs`, the step the smallest round one that keeps
// labels MinLabelPx apart: 10 ms .. 1 h.
std::vector<Tick> secondTicks(double fromMs, double toMs, double pxPerMs);
// The step secondTicks uses, in ms.
double secondStep(double pxPerMs);
// A time as the ruler writes it: "0 s", "2.5 s", "45 s", "1:30", "1:00:00".
QString rulerTimeText(double ms, double stepMs);
// Bars of `beatsPerBar` beats from the first beat, numbered from 1: every bar, or every
// 2nd, 4th, ... when bars would be closer than MinLabelPx; the beats between as minor ticks
// when each bar is labelled and beats are MinTickPx apart. Only the beats in [fromMs, toMs]
// are looked at.
std::vector<Tick> barTicks(const std::vector<double>& beatsMs, int beatsPerBar, double fromMs,
                           double toMs, double pxPerMs);

} // namespace StripOverview
