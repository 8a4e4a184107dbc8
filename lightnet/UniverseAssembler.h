#pragma once

// A cube whose channels need more than one universe (RGB nodes, a late start channel) arrives
// as several packets per frame, in any order, some possibly lost. This gathers them into one
// frame of consecutive universes: a frame is complete when every universe has arrived since
// the last frame, or, when one stays away, 25 ms after the frame's first universe with the
// newest levels of each. Times are milliseconds on any steady clock, given by the caller, so
// the rule is tested without waiting.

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

    explicit UniverseAssembler(std::size_t universes = 1) { setUniverseCount(universes); }

    // 1..MaxUniverses (clamped); starts afresh, every universe dark.
    void setUniverseCount(std::size_t universes);
    std::size_t universeCount() const { return m_universes.size(); }

    // The levels of universe `index` (0: the first), `count` channels (at most 512, the rest
    // are dark). True when a frame is complete: channels() holds it. A frame whose time ran
    // out before this packet is completed first, without it; this packet then starts the
    // next frame. An index beyond the count is ignored (false).
    bool take(std::size_t index, const std::uint8_t* levels, std::size_t count, std::int64_t nowMs);
    // Completes a waiting frame whose time is up; true when channels() then holds it.
    bool poll(std::int64_t nowMs);
    // Milliseconds until a waiting frame is due (0: now); nothing while no frame waits.
    std::optional<std::int64_t> msUntilDue(std::int64_t nowMs) const;

    // The last complete frame: universeCount() * 512 channels, channel 1 of the first
    // universe at [0].
    const std::vector<std::uint8_t>& channels() const { return m_channels; }
    // Packets taken per universe since the count was set.
    std::vector<std::uint64_t> arrivals() const;
    // Frames completed without every universe (the 25 ms rule).
    std::uint64_t incompleteFrames() const { return m_incomplete; }

private:
    struct Universe
    {
        Levels levels{};
        std::optional<std::int64_t> lastMs; // when it last arrived; nothing: never
        bool pending = false;               // arrived since the last frame
        std::uint64_t arrivals = 0;
    };
    void complete(std::int64_t nowMs);

    std::vector<Universe> m_universes;
    std::vector<std::uint8_t> m_channels;
    std::size_t m_pendingCount = 0;
    std::int64_t m_firstPendingMs = 0;
    std::uint64_t m_incomplete = 0;
};

} // namespace lightnet
