#pragma once

// State of the cube link shared by the main window and the configuration window.
extern bool LinkConnected;
