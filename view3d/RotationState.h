#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

// How the 3D view turns the cube. The view reads this every frame; only the "OpenGL" menu
// and mouse drags over the view write it. Nothing here is ever reset or wrapped.
extern std::uint8_t RotationMode; // 0 auto, 1 auto about Y, 2 fixed, 3 mouse
extern float RotAngleX;           // degrees, shown in mode 3 only
extern float RotAngleY;
extern int LastMouseX; // where the last counted drag move was
extern int LastMouseY;

// Menu tags 10, 20, 30, 40 choose modes 0..3; any other tag chooses nothing.
std::optional<std::uint8_t> RotationModeForTag(int tag);

// One mouse move over the view. Only the left button alone, without Shift, Ctrl or Alt, turns
// the cube, by half a degree per pixel from the last counted position. Nothing records the
// press, so the first move of a drag jumps from where the previous drag ended.
void MouseRotationMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
