#pragma once

#include "SequenceCommands.h"

#include <optional>
#include <vector>

// Undo steps for what an animation keeps besides its frames: the beat grid the user corrected
// and the markers. Each reports a SequenceChange of kind Marks and leaves the frames and the
// selection alone.

// The corrected beat grid replaced as a whole (an empty grid gives the analysed beats back).
// Steps of the same nonzero `series` (the taps of one "Tap tempo" run) fold into one, unless
// that step was undone in between.
class SetBeatGridCommand : public SequenceCommand
{
public:
    SetBeatGridCommand(SequenceHost& host, std::vector<double> afterMs, const QString& text,
                       int series = 0);

    std::size_t bytes() const override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void perform() override;
    void revert() override;
    void apply(const std::vector<double>& beatsMs);

    SequenceHost& m_host;
    std::vector<double> m_before;
    std::vector<double> m_after;
    int m_series;
    bool m_undone = false;
};

// The markers replaced as a whole; the factories make the three edits a user makes.
class SetMarkersCommand : public SequenceCommand
{
public:
    SetMarkersCommand(SequenceHost& host, std::vector<Marker> after, const QString& text);

    // A marker at `atMs` named `name`; nullptr when one is there already.
    static SetMarkersCommand* add(SequenceHost& host, std::int64_t atMs, const QString& name);
    // nullptr for an index outside the list, an empty name or the name it has.
    static SetMarkersCommand* rename(SequenceHost& host, int index, const QString& name);
    // nullptr for an index outside the list.
    static SetMarkersCommand* remove(SequenceHost& host, int index);

    std::size_t bytes() const override;

private:
    void perform() override;
    void revert() override;
    void apply(const std::vector<Marker>& markers);

    SequenceHost& m_host;
    std::vector<Marker> m_before;
    std::vector<Marker> m_after;
};

// "Marker N" with the smallest N from markers.size() + 1 up that no marker is named yet.
QString defaultMarkerName(const std::vector<Marker>& markers);
// The marker at exactly `atMs`, if any.
std::optional<int> markerAt(const std::vector<Marker>& markers, std::int64_t atMs);
// The first marker after `ms` / the last one before it.
std::optional<int> markerAfter(const std::vector<Marker>& markers, std::int64_t ms);
std::optional<int> markerBefore(const std::vector<Marker>& markers, std::int64_t ms);
