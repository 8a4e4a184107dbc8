#pragma once

// What the network window keeps between runs, read from and written to the program's
// settings. Qt Core only: the window shows these values, it does not own them.

#include "ChannelMap.h"
#include "E131.h"
#include "LightSender.h"
#include "ProgramSettings.h"

#include <QString>

#include <cstdint>

class QSettings;

struct NetworkSettings
{
    bool receiveE131 = false;
    int e131Universe = lightnet::E131FirstUniverse;
    bool receiveArtNet = false;
    int artNetPortAddress = 0;
    bool receiveDdp = false;
    // Network interface for the E1.31 multicast join by name; empty lets the system choose.
    QString multicastInterface;

    bool send = false;
    lightnet::Protocol sendProtocol = lightnet::Protocol::E131;
    // Loopback until the user names another host, so nothing leaves the machine unasked.
    QString sendTarget = QStringLiteral("127.0.0.1");
    int sendUniverse = lightnet::E131FirstUniverse;
    // Packets per second per universe at most; above the default only for receivers that
    // take more than the DMX512 refresh rate (no control in the window, the settings file).
    int sendRate = lightnet::UniversePacer::DefaultRate;
    // The sender's E1.31 identity, made once and then kept for good.
    lightnet::Cid cid{};

    // Where the cube sits in the channels, receiving and sending alike.
    ChannelMap::Map map;

    // Out-of-range or unreadable values fall back to their defaults, each of the map's on its
    // own; a missing or broken CID is replaced by a new one, which is written back at once.
    static NetworkSettings load(QSettings& settings);
    void save(QSettings& settings) const;
};

// The universe range the send protocol takes: E1.31 1..63999, Art-Net 0..32767, DDP none.
int LowestUniverse(lightnet::Protocol protocol);
int HighestUniverse(lightnet::Protocol protocol);
