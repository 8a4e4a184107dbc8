/*
 * Keeps an animation as a strip of frames whose pictures live in reference-counted blocks, cloned
 * only when a shared one is about to be written. The strip's mutators check index, duration and
 * frame count before touching anything, so a throw from those checks leaves the strip as it was.
 * Calls that shift frames adjust the selected index in the same step. sharePicturesWith() works
 * across two strips, folding equal pictures into one block.
 */
#include "Sequence.h"

#include <QHashFunctions>

#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

SharedCube::SharedCube()
{
    // Never freed, so frames may be dark in static objects too; the extra reference keeps it
    // from ever being written in place.
    static Block* const dark = [] {
        auto* block = new Block;
        block->ref.ref();
        return block;
    }();
    d.reset(dark);
}

SharedCube::SharedCube(const CubeBuffer& bytes) : d(new Block(bytes))
{
}

SharedCube& SharedCube::operator=(const CubeBuffer& bytes)
{
    // A count of 1 means no other holder sees the block, so it is overwritten in place. Otherwise
    // the copy is made before the old block is let go, so `bytes` may refer into it.
    if (d->ref.loadRelaxed() == 1)
        d->bytes = bytes;
    else
        d.reset(new Block(bytes));
    return *this;
}

CubeBuffer& SharedCube::edit()
{
    // Clones the block unless this is its sole holder. A reference kept while the cube is copied
    // afterwards would write into a block that is shared again.
    d.detach();
    return d->bytes;
}

namespace {

void checkDuration(std::uint16_t durationMs)
{
    if (durationMs == 0)
        throw std::invalid_argument("A frame lasts at least 1 ms");
}

} // namespace

Sequence::Sequence() : m_frames(1)
{
}

Sequence::Sequence(std::vector<Frame> frames) : m_frames(std::move(frames))
{
    if (m_frames.empty() || count() > MaxFrames)
        throw std::invalid_argument("A sequence holds 1 to " + std::to_string(MaxFrames) +
                                    " frames");
    for (const Frame& f : m_frames)
        checkDuration(f.durationMs);
}

void Sequence::check(int index) const
{
    if (index < 0 || index >= count())
        throw std::out_of_range("Frame index " + std::to_string(index) + " out of range");
}

const Frame& Sequence::frame(int index) const
{
    check(index);
    return m_frames[static_cast<std::size_t>(index)];
}

void Sequence::select(int index)
{
    check(index);
    m_selected = index;
}

void Sequence::setCube(int index, SharedCube cube)
{
    check(index);
    m_frames[static_cast<std::size_t>(index)].cube = std::move(cube);
}

void Sequence::setDuration(int index, std::uint16_t durationMs)
{
    check(index);
    checkDuration(durationMs);
    m_frames[static_cast<std::size_t>(index)].durationMs = durationMs;
}

void Sequence::insert(int index, const Frame& frame)
{
    if (index < 0 || index > count())
        throw std::out_of_range("Frame index " + std::to_string(index) + " out of range");
    if (!canInsert())
        throw std::length_error("A sequence holds at most " + std::to_string(MaxFrames) +
                                " frames");
    checkDuration(frame.durationMs);
    m_frames.insert(m_frames.begin() + index, frame);
    // With frame 2 selected, inserting at 2 pushes it to 3; inserting at 3 leaves it at 2.
    if (index <= m_selected)
        ++m_selected;
}

Frame Sequence::remove(int index)
{
    check(index);
    if (!canRemove())
        throw std::length_error("A sequence keeps at least one frame");
    Frame removed = m_frames[static_cast<std::size_t>(index)];
    m_frames.erase(m_frames.begin() + index);
    // count() is already the reduced one. Removing the selected last of three frames leaves
    // m_selected at 2 with a count of 2, so it steps back to 1.
    if (index < m_selected || m_selected == count())
        --m_selected;
    return removed;
}

void Sequence::move(int from, int to)
{
    check(from);
    check(to);
    const Frame moving = m_frames[static_cast<std::size_t>(from)];
    m_frames.erase(m_frames.begin() + from);
    m_frames.insert(m_frames.begin() + to, moving);
    // `to` is the final position because the frame was taken out first. With frame 2 selected,
    // moving 1 to 3 makes it 1, and moving 3 to 1 makes it 3.
    if (m_selected == from)
        m_selected = to;
    else if (from < m_selected && m_selected <= to)
        --m_selected;
    else if (to <= m_selected && m_selected < from)
        ++m_selected;
}

std::int64_t Sequence::totalMs() const
{
    // The 64-bit start value sets the type of the sum: 100000 frames of 65535 ms exceed 32 bits.
    return std::accumulate(m_frames.begin(), m_frames.end(), std::int64_t{0},
                           [](std::int64_t sum, const Frame& f) { return sum + f.durationMs; });
}

std::size_t Sequence::sharePicturesWith(const Sequence& other)
{
    struct PictureHash
    {
        std::size_t operator()(const SharedCube* c) const
        {
            // Hashes the content, to agree with SamePicture. The pointer to const picks the
            // reading data(), which never detaches.
            return qHashBits(c->data(), CubeBytes);
        }
    };
    struct SamePicture
    {
        bool operator()(const SharedCube* a, const SharedCube* b) const { return *a == *b; }
    };
    // Each picture once, with whether this sequence brought it.
    std::unordered_map<const SharedCube*, bool, PictureHash, SamePicture> known;
    known.reserve(other.m_frames.size() + m_frames.size());
    for (const Frame& f : other.m_frames)
        known.try_emplace(&f.cube, false);
    std::size_t ownBytes = 0;
    for (Frame& f : m_frames) {
        // On a hit, `it` leads to the earlier holder of an equal picture. Only frames that missed
        // become keys, and those are not reassigned, so no key changes while it is in the map.
        const auto [it, added] = known.try_emplace(&f.cube, true);
        if (added)
            ownBytes += SharedCube::BlockBytes;
        else if (!f.cube.sharesWith(*it->first))
            f.cube = *it->first;
    }
    return ownBytes;
}
