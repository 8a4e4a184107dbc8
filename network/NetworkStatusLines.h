#pragma once

// The network window's status lines and its error line, gathered from the endpoints as they
// are now. No widgets: the window only puts the texts into its labels.

#include "LightReceiver.h"
#include "LightSender.h"
#include "NetworkSettings.h"

#include <QString>
#include <QStringList>

struct NetworkEndpoints
{
    const lightnet::E131Receiver& e131;
    const lightnet::ArtNetReceiver& artNet;
    const lightnet::DdpReceiver& ddp;
    const lightnet::LightSender& sender;
};

struct NetworkStatusLines
{
    QString e131;
    QString artNet;
    QString ddp;
    QString send;
    QString message; // the problems of whatever is switched on, one a line; empty when none
};

// `sendError`: why the window does not send although Send is on (shown instead of the
// sender's own error). `otherErrors`: the window's own, shown whatever is switched on.
NetworkStatusLines NetworkStatusOf(const NetworkEndpoints& endpoints,
                                   const NetworkSettings& settings, const QString& sendError,
                                   const QStringList& otherErrors = {});
