#pragma once

#include "CubeModel.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// A frame's 512 bytes in a block that every copy of the frame shares, so copying a frame, a
// strip or a whole animation (as the undo history does) costs pointers, not pictures. Reading
// is as from a CubeBuffer. Writing goes through the non-const accessors, which first give this
// copy a block of its own when another copy holds the same one (copy on write): no holder ever
// sees another one's change.
class SharedCube
{
    struct Block : QSharedData
    {
        Block() = default;
        explicit Block(const CubeBuffer& b) : bytes(b) {}
        CubeBuffer bytes{};
    };

public:
    using value_type = std::uint8_t;
    using iterator = CubeBuffer::iterator;
    using const_iterator = CubeBuffer::const_iterator;

    // What one picture takes in memory, for the history's accounting.
    static constexpr std::size_t BlockBytes = sizeof(Block);

    // Dark. Every dark default frame shares one block.
    SharedCube();
    // Implicit, so a frame is still written {cube, durationMs}.
    SharedCube(const CubeBuffer& bytes);
    SharedCube& operator=(const CubeBuffer& bytes);

    const CubeBuffer& bytes() const { return d->bytes; }
    operator const CubeBuffer&() const { return d->bytes; }
    std::uint8_t operator[](std::size_t i) const { return d->bytes[i]; }
    const std::uint8_t* data() const { return d->bytes.data(); }
    const_iterator begin() const { return d->bytes.begin(); }
    const_iterator end() const { return d->bytes.end(); }
    static constexpr std::size_t size() { return CubeBytes; }

    // Writing access; each call makes this copy's block its own first.
    CubeBuffer& edit();
    std::uint8_t& operator[](std::size_t i) { return edit()[i]; }
    std::uint8_t* data() { return edit().data(); }
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    void fill(std::uint8_t value) { edit().fill(value); }

    // Whether both are one block in memory (equal bytes alone do not make it so).
    bool sharesWith(const SharedCube& other) const { return d == other.d; }

    friend bool operator==(const SharedCube& a, const SharedCube& b)
    {
        return a.d == b.d || a.d->bytes == b.d->bytes;
    }
    friend bool operator==(const SharedCube& a, const CubeBuffer& b) { return a.d->bytes == b; }

private:
    QExplicitlySharedDataPointer<Block> d;
};

// One picture of an animation and how long it stays on the cube.
struct Frame
{
    SharedCube cube;
    std::uint16_t durationMs = 100;

    bool operator==(const Frame&) const = default;
};

// A named place in an animation: the start of a frame, kept as a time so it stays where the
// song is when frames before it change.
struct Marker
{
    std::int64_t atMs = 0;
    QString name;

    bool operator==(const Marker&) const = default;
};

// An animation: an ordered strip of frames, never empty, with one selected frame (the one
// the editor shows). Plain data; whoever changes it tells the views.
class Sequence
{
public:
    static constexpr int MaxFrames = 100000;
    static constexpr std::uint16_t DefaultDurationMs = 100;

    // One dark frame of the default duration.
    Sequence();
    // Throws std::invalid_argument for an empty strip, more than MaxFrames frames or a
    // duration of 0.
    explicit Sequence(std::vector<Frame> frames);

    int count() const { return static_cast<int>(m_frames.size()); }
    const std::vector<Frame>& frames() const { return m_frames; }
    // All indexes are checked; a bad one throws std::out_of_range.
    const Frame& frame(int index) const;

    int selected() const { return m_selected; }
    const Frame& selectedFrame() const { return m_frames[static_cast<std::size_t>(m_selected)]; }
    void select(int index);

    // A SharedCube is taken as it is, shared with whoever else holds it.
    void setCube(int index, SharedCube cube);
    // Throws std::invalid_argument for 0.
    void setDuration(int index, std::uint16_t durationMs);

    bool canInsert() const { return count() < MaxFrames; }
    bool canRemove() const { return count() > 1; }
    // `index` may be count() to append. Throws std::length_error when the strip is full.
    void insert(int index, const Frame& frame);
    // Throws std::length_error for the last remaining frame.
    Frame remove(int index);
    // Takes the frame at `from` out and puts it back so that it ends up at `to`.
    void move(int from, int to);

    // The selection stays on the same frame through insert, remove (the neighbour that takes
    // the removed frame's place when it was the selected one) and move.

    std::int64_t totalMs() const;

    // The song the animation is made to, empty for none. Absolute once read from a file
    // (the .ledseq keeps it relative to its own folder on disk).
    const QString& soundPath() const { return m_soundPath; }
    void setSoundPath(const QString& path) { m_soundPath = path; }

    // The song's beats as the user corrected them (ms from the song's start, ascending); empty
    // while the analysed beats stand. It overrides the analysis once set.
    const std::vector<double>& beatGrid() const { return m_beatGrid; }
    void setBeatGrid(std::vector<double> beatsMs) { m_beatGrid = std::move(beatsMs); }
    // Ordered by time, at most one at a time.
    const std::vector<Marker>& markers() const { return m_markers; }
    void setMarkers(std::vector<Marker> markers) { m_markers = std::move(markers); }

    // Frames whose picture equals one that `other` holds, or an earlier frame of this sequence,
    // take that picture's block instead of keeping a copy of their own: an animation opened
    // again, or a picture repeated, then costs a pointer per frame. Returns the memory of the
    // pictures this sequence then holds and `other` does not.
    std::size_t sharePicturesWith(const Sequence& other);

    bool operator==(const Sequence&) const = default;

private:
    void check(int index) const;

    std::vector<Frame> m_frames;
    int m_selected = 0;
    QString m_soundPath;
    std::vector<double> m_beatGrid;
    std::vector<Marker> m_markers;
};
