#pragma once

// The window's status lines, from the endpoints' figures. The sender's address comes from
// the network: it is shown as plain text and cut to a length the line can hold.

#include <QString>

#include <cstdint>

struct ReceiveFigures
{
    bool listening = false;
    int packetsPerSecond = 0;
    QString lastSender; // empty before the first packet
    std::uint64_t ignored = 0;
};

QString ReceiveStatusText(const ReceiveFigures& figures);

struct SendFigures
{
    bool on = false;
    QString target; // "address:port"
    std::uint64_t sent = 0;
    QString error;
};

QString SendStatusText(const SendFigures& figures);
