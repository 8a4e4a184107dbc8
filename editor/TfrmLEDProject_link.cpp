// The main window's side of the cube link.
#include "TfrmLEDProject.h"

#include "CubeLink.h"

void TfrmLEDProject::TransmitFrame() {}

void TfrmLEDProject::ButtonConnectClick() {}

void TfrmLEDProject::ButtonDisconnectClick() {}
