#include "Banner.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

QImage makeBannerImage()
{
    constexpr int Width = 688;
    constexpr int Height = 80;
    QImage image(Width, Height, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, Width, Height);
    sky.setColorAt(0.0, QColor(236, 243, 252));
    sky.setColorAt(1.0, QColor(160, 190, 232));
    p.fillRect(image.rect(), sky);

    // A receding field of LEDs on both sides, lit in a diagonal wave, so the banner reads as
    // a cube seen edge-on without competing with the title in the middle.
    for (int side = 0; side < 2; ++side) {
        for (int col = 0; col < 8; ++col) {
            for (int row = 0; row < 8; ++row) {
                const double depth = col / 7.0;
                const double r = 4.0 - 2.0 * depth;
                const double x = side == 0 ? 18 + col * 15.0 : Width - 18 - col * 15.0;
                const double y = 8 + row * 9.0 + depth * 2.0;
                const bool lit = ((row + col) % 3) == 0;
                QRadialGradient led(x, y, r * 1.6);
                led.setColorAt(0.0, lit ? QColor(200, 220, 255) : QColor(150, 150, 160));
                led.setColorAt(1.0, lit ? QColor(40, 90, 255, 0) : QColor(90, 90, 100, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(led);
                p.drawEllipse(QPointF(x, y), r * 1.6, r * 1.6);
            }
        }
    }
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.drawLine(0, Height - 1, Width, Height - 1);
    return image;
}
