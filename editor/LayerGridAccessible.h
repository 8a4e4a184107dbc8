#pragma once

// Screen readers see the main window's layer grid as a table of 64 check boxes, one per LED
// of the shown layer, each switched by its Toggle action as a click switches it. Installed
// once, by the main window.
void installLayerGridAccessibility();
