#pragma once

#include "CubeModel.h"

class QWidget;

// Screen readers see the main window's layer grid as a table of 64 check boxes, one per LED
// of the shown layer, each switched by its Toggle action as a click switches it. Installed
// once, by the main window.
void installLayerGridAccessibility();

// The 3D view's name and, for a screen reader, what it shows: "3D view of the cube, N of 512
// LEDs lit". Cheap to call on every redraw: the text changes only with the count.
void describeCubeView(QWidget* view, const CubeBuffer& shown);
