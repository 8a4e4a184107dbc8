#pragma once

// The window's status lines, from the endpoints' figures. The sender's address and a source's
// name come from the network: they are shown as plain text and cut to a length the line can
// hold.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A frame's consecutive universes (E1.31) or port-addresses (Art-Net) and what arrived on
// each; one universe is not counted apart.
struct UniverseCounts
{
    QString unit; // "universes", "port-addresses"
    int first = 0;
    std::vector<std::uint64_t> packets;
};

struct ReceiveFigures
{
    bool listening = false;
    int packetsPerSecond = 0;
    QString lastSender; // empty before the first packet
    std::uint64_t ignored = 0;
    UniverseCounts perUniverse{};
};

// "universes 1-3: 120/120/118 packets", or empty for a single universe. Beyond
// MostUniversesShown the counts end in "/...".
QString UniverseCountsText(const UniverseCounts& counts);
inline constexpr std::size_t MostUniversesShown = 8;

// E1.31: the live source whose frames are shown.
struct SourceInControl
{
    QString name;
    QString address; // "address:port"
    int priority = 0;
};

QString ReceiveStatusText(const ReceiveFigures& figures,
                          const std::optional<SourceInControl>& control = std::nullopt);

struct SendFigures
{
    bool on = false;
    QString target; // "address:port"
    std::uint64_t sent = 0;
    QString error;
    QString universes{}; // "universes 1-3", empty for one universe
};

QString SendStatusText(const SendFigures& figures);
