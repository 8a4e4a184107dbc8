#include "AboutPicture.h"

#include "AppSettings.h"
#include "CubeLink.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

QFont pictureFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A fixed camera looking slightly down onto the cube from the front right.
struct Camera
{
    double yaw = 0.55;
    double pitch = 0.42;
    double distance = 17.0;
    double focal = 560.0;
    QPointF centre{197.0, 410.0};

    // Point and its depth (larger is farther away).
    std::pair<QPointF, double> project(double x, double y, double z) const
    {
        // Cube coordinates 0..7 centred on the origin, y up.
        x -= 3.5;
        y -= 3.5;
        z -= 3.5;
        const double cx = x * std::cos(yaw) - z * std::sin(yaw);
        const double cz = x * std::sin(yaw) + z * std::cos(yaw);
        const double cy = y * std::cos(pitch) - cz * std::sin(pitch);
        const double depth = y * std::sin(pitch) + cz * std::cos(pitch) + distance;
        const double scale = focal / depth * 0.7;
        return {{centre.x() + cx * scale, centre.y() - cy * scale}, depth};
    }
};

void drawBackground(QPainter& p)
{
    QLinearGradient shade(0, 0, AboutWidth, AboutHeight);
    shade.setColorAt(0.0, QColor(205, 228, 250));
    shade.setColorAt(1.0, QColor(38, 92, 170));
    p.fillRect(0, 0, AboutWidth, AboutHeight, shade);
}

void drawTexts(QPainter& p)
{
    p.setPen(Qt::white);
    p.setFont(pictureFont(40, true));
    p.drawText(QRect(0, 28, AboutWidth, 50), Qt::AlignHCenter, QStringLiteral("TalvoCube"));
    p.setFont(pictureFont(22, true));
    p.drawText(QRect(0, 80, AboutWidth, 30), Qt::AlignHCenter, LinkVersion);
    p.setPen(QColor(20, 50, 110));
    p.setFont(pictureFont(13, false));
    p.drawText(QRect(20, 120, AboutWidth - 40, 40), Qt::AlignHCenter | Qt::TextWordWrap,
               QStringLiteral("A library for the Lanbrett microcontroller board"));
    p.setFont(pictureFont(12, false));
    p.drawText(QRect(20, 190, AboutWidth - 40, 40), Qt::AlignHCenter | Qt::TextWordWrap,
               QStringLiteral("Written by the Vellmoor authors"));
    // A darker band keeps the small address legible on the deep end of the shading.
    p.fillRect(0, AboutURLStrip.top(), AboutWidth, AboutURLStrip.height(), QColor(10, 30, 80, 150));
    p.setPen(Qt::white);
    p.setFont(pictureFont(10, true));
    p.drawText(AboutURLStrip.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, HomePageURL);
}

// Lit LEDs form a diagonal band so the picture shows the cube doing something.
bool lit(int x, int y, int z)
{
    return (x + y + z) % 7 == 0 || (x == 7 && y == z);
}

void drawCube(QPainter& p)
{
    const Camera cam;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(225, 235, 250, 110), 1.0));
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            p.drawLine(cam.project(0, a, b).first, cam.project(7, a, b).first);
            p.drawLine(cam.project(a, 0, b).first, cam.project(a, 7, b).first);
            p.drawLine(cam.project(a, b, 0).first, cam.project(a, b, 7).first);
        }
    struct Led
    {
        QPointF at;
        double depth;
        bool on;
    };
    std::vector<Led> leds;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            for (int z = 0; z < 8; ++z) {
                const auto [at, depth] = cam.project(x, y, z);
                leds.push_back({at, depth, lit(x, y, z)});
            }
    // Far LEDs first, so near ones cover them.
    std::sort(leds.begin(), leds.end(),
              [](const Led& l, const Led& r) { return l.depth > r.depth; });
    p.setPen(Qt::NoPen);
    for (const Led& led : leds) {
        const double radius = 90.0 / led.depth;
        p.setBrush(led.on ? QColor(255, 236, 120) : QColor(120, 150, 190, 200));
        p.drawEllipse(led.at, radius, radius);
    }
}

} // namespace

QImage DrawAboutPicture()
{
    QImage image(AboutWidth, AboutHeight, QImage::Format_RGB888);
    QPainter p(&image);
    drawBackground(p);
    drawTexts(p);
    drawCube(p);
    return image;
}
