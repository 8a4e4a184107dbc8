#pragma once

// A cube whose channels need more than one universe (RGB nodes, a late start channel) arrives
// as several packets per frame, in any order, some possibly lost. This gathers them into
// frames of consecutive universes, keeping the newest levels of each.
//
// Senders differ: some send every universe every frame, others only the universes that
// changed and the rest now and then to keep them alive (Art-Net's habit, E1.31's
// suppression). So a universe is waited for only once it has come with several frames in a
// row; a frame is out as soon as those are in, with the others' last levels. While one of them
// is missing the frame waits at most 25 ms. A frame is never overwritten by a later packet of
// its own universes: a packet that belongs to the next frame (the same universe again, a
// sequence number ahead of the frame's, or a universe that comes before the frame's others)
// closes the waiting frame first. Closed that way it is shown when only occasional universes
// are missing, and dropped when a universe that comes every frame is: under overload fewer
// frames are shown, never one mixed from different frames. Times are milliseconds on any
// steady clock, given by the caller, so the rules are tested without waiting.

#include "Frames.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lightnet {

// How many consecutive universes channels 1..lastChannel span from universe `first` when
// `highest` is the protocol's last: at least 1, and never past `highest`.
std::size_t UniversesFor(int lastChannel, int first, int highest);

class UniverseAssembler
{
public:
    // How long a frame waits for its missing universes: a frame period at 40 frames/s, so a
    // lost packet costs at most one frame's delay.
    static constexpr std::int64_t WaitMs = 25;
    // A universe silent this long (E1.31's data loss timeout) goes dark instead of holding its
    // last levels in every later frame.
    static constexpr std::int64_t StaleMs = 2500;
    // More than any cube map needs (the last start channel plus three channels per LED).
    static constexpr std::size_t MaxUniverses = 256;

    // A universe that came with this many frames in a row is waited for. More than a change
    // and the three repeats a suppressing E1.31 source sends after it, so such a source's
    // universes never hold a frame back.
    static constexpr int ExpectAfter = 5;
    // A universe waited for stays so through a lost packet or two; silent this long, and
    // missing from this many frames, it is no longer waited for.
    static constexpr std::int64_t LetGoMs = 3 * WaitMs;
    static constexpr int LetGoFrames = 3;
    // A universe that came with this many frames in a row comes every frame while it came
    // with the last frame closed, or less than WaitMs ago: a frame closed by the next one
    // without it is a mixed one, and is dropped. The frames tell when a busy program reads a
    // flood late and in batches, with gaps that say nothing about the sender; the time tells
    // when a flood loses the same universe in several frames in a row. A universe that stops
    // coming (a sender that turns to sending only what changed) costs the frames of WaitMs,
    // at least the first without it.
    // Without sequence numbers the order of arrival is all that tells the frames apart: a
    // universe lost from two frames in a row, read with a gap between them, seems to have
    // stopped, and the second frame is shown with its previous levels.
    static constexpr int SteadyAfter = 8;
    static_assert(SteadyAfter >= ExpectAfter);

    explicit UniverseAssembler(std::size_t universes = 1) { setUniverseCount(universes); }

    // 1..MaxUniverses (clamped); starts afresh, every universe dark and, until seen otherwise,
    // expected with every frame. A frame that waits is dropped.
    void setUniverseCount(std::size_t universes);
    std::size_t universeCount() const { return m_universes.size(); }

    // The levels of universe `index` (0: the first), `count` channels (at most 512, the rest
    // are dark), with the packet's sequence number when the protocol has one (counted modulo
    // setSequenceModulus()). Returns how many frames this completed: 0, 1 or 2 (a waiting frame
    // this packet closed, then the frame it completed itself); channels() holds the newest,
    // earlierChannels() the one before when there were two. An index beyond the count is
    // ignored.
    int take(std::size_t index, const std::uint8_t* levels, std::size_t count, std::int64_t nowMs,
             std::optional<int> sequence = std::nullopt);
    // Art-Net numbers 1..255: the caller passes sequence - 1 and sets 255.
    void setSequenceModulus(int modulus) { m_modulus = modulus; }
    // Completes a waiting frame whose time is up; true when channels() then holds it.
    bool poll(std::int64_t nowMs);
    // Milliseconds until a waiting frame is due (0: now); nothing while no frame waits. Only
    // universes that come now and then wait up to LetGoMs for the others.
    std::optional<std::int64_t> msUntilDue(std::int64_t nowMs) const;

    // The last complete frame: universeCount() * 512 channels, channel 1 of the first
    // universe at [0].
    const std::vector<std::uint8_t>& channels() const { return m_channels; }
    // Packets taken per universe since the count was set.
    std::vector<std::uint64_t> arrivals() const;
    // When take() completed two frames: the first of them.
    const std::vector<std::uint8_t>& earlierChannels() const { return m_earlier; }
    // Frames completed without every universe (the 25 ms rule).
    std::uint64_t incompleteFrames() const { return m_incomplete; }
    // Frames dropped because a universe that comes every frame was missing when the next
    // frame began.
    std::uint64_t droppedFrames() const { return m_dropped; }

private:
    struct Universe
    {
        Levels levels{};
        std::optional<std::int64_t> lastMs; // when it last arrived; nothing: never
        bool pending = false;               // arrived since the last frame
        std::uint64_t arrivals = 0;
        int run = ExpectAfter; // frames in a row it came with; presumed until seen
        int missed = 0;        // frames closed without it since it last came
        std::optional<int> lastSequence;
        // How sure it is that the sender counts each universe on its own (steps of 1); a
        // count shared by all universes says nothing about frames when their order varies.
        int countsAlone = 0;
        std::int64_t frame = 0; // the sender's frame its last packet belonged to, by sequence
        int rank = -1;          // its place in the order of the last frame's arrivals
        int arrivalRank = 0;
        int sameRank = 0; // frames in a row it held its place in the order
        bool expected() const { return run >= ExpectAfter; }
        bool quick(std::int64_t nowMs) const
        {
            return run >= SteadyAfter && lastMs && nowMs - *lastMs < WaitMs;
        }
        bool inOrder() const { return run >= SteadyAfter && missed == 0 && sameRank >= 2; }
        bool steady(std::int64_t nowMs) const
        {
            return run >= SteadyAfter && (missed == 0 || quick(nowMs));
        }
    };
    bool belongsToNextFrame(const Universe& u, std::optional<std::int64_t> frame, bool numbered,
                            std::int64_t nowMs) const;
    bool ready() const;
    void output(std::int64_t nowMs);
    void close(std::int64_t nowMs);

    std::vector<Universe> m_universes;
    std::vector<std::uint8_t> m_channels;
    std::vector<std::uint8_t> m_earlier;
    std::size_t m_pendingCount = 0;
    std::int64_t m_firstPendingMs = 0;
    std::optional<std::int64_t> m_frame; // the waiting frame's number, by sequence
    std::int64_t m_lastFrame = 0;
    int m_nextRank = 0;
    int m_modulus = 256;
    std::uint64_t m_incomplete = 0;
    std::uint64_t m_dropped = 0;
};

} // namespace lightnet
