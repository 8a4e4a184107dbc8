#pragma once

#include <QImage>
#include <QRect>

// The about window's picture, drawn by the program itself: 394 x 600 pixels, the home page
// address printed inside AboutURLStrip.
inline constexpr int AboutWidth = 394;
inline constexpr int AboutHeight = 600;
inline constexpr QRect AboutURLStrip{0, 580, 177, 20};

QImage DrawAboutPicture();
