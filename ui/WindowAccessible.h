#pragma once

// Plain top-level windows (the Animation window, the undo history, the music window) read
// by screen readers as windows with their titles; Qt would call them "filler". Installed
// once, by the main window.
void installWindowAccessibility();
