#include "RotationState.h"

std::uint8_t RotationMode = 0;
float RotAngleX = 0.0f;
float RotAngleY = 0.0f;
int LastMouseX = 0;
int LastMouseY = 0;

std::optional<std::uint8_t> RotationModeForTag(int tag)
{
    switch (tag) {
    case 10:
        return 0;
    case 20:
        return 1;
    case 30:
        return 2;
    case 40:
        return 3;
    default:
        return std::nullopt;
    }
}

void MouseRotationMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)
{
    const Qt::KeyboardModifiers keys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (buttons != Qt::LeftButton || (modifiers & keys))
        return;
    RotAngleX = static_cast<float>(RotAngleX + (y - LastMouseY) / 2.0);
    RotAngleY = static_cast<float>(RotAngleY + (x - LastMouseX) / 2.0);
    LastMouseX = x;
    LastMouseY = y;
}
