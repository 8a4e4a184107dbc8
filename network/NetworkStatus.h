#pragma once

// The window's status lines, from the endpoints' figures. The sender's address and a source's
// name come from the network: they are shown as plain text and cut to a length the line can
// hold.

#include <QString>

#include <cstdint>
#include <optional>

struct ReceiveFigures
{
    bool listening = false;
    int packetsPerSecond = 0;
    QString lastSender; // empty before the first packet
    std::uint64_t ignored = 0;
};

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
};

QString SendStatusText(const SendFigures& figures);
