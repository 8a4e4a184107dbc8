// The main window's side of the cube link.
#include "TfrmLEDProject.h"

#include "CubeLink.h"
#include "CubeModel.h"

void TfrmLEDProject::TransmitFrame()
{
    const WireFrame frame = BuildWireFrame(shownPattern());
    if (LinkConnected)
        SendCube(frame);
}

void TfrmLEDProject::ButtonConnectClick()
{
    InitLink(false);
    SetLinkAddress(LinkHost, LinkPort);
    OpenLink();
}

void TfrmLEDProject::ButtonDisconnectClick()
{
    DisconnectLink(true);
}
