#pragma once

#include <QImage>

// The 688 x 80 title banner, drawn in code.
QImage makeBannerImage();
