/*
 * Draws vector pictures into transparent square pixmaps. Each function takes a canvas sized in
 * device pixels, then paints in points, scaling its own small design grid by a factor s. Shapes
 * and strokes share that factor, so proportions hold at any size.
 */
#include "ui/window/Glyphs.hpp"

#include <QPainter>
#include <QPainterPath>

namespace Glyphs {
namespace {

QPixmap canvas(int points, double devicePixelRatio)
{
    // Rounded to whole pixels: 44 points at a ratio of 1.5 give 66 pixels.
    const int pixels = qRound(points * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    // Must be set before a painter opens on the pixmap, so that coordinates count in points.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap phoneWithArrow(int points, const QColor& color, double devicePixelRatio)
{
    QPixmap pixmap = canvas(points, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = points / 44.0; // drawn on a 44-point grid
    const double stroke = 2.6 * s;

    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF body(5 * s, 3 * s, 21 * s, 38 * s);
    painter.drawRoundedRect(body, 4.5 * s, 4.5 * s);
    // The speaker slot at the top of the screen.
    painter.drawLine(QPointF(12.5 * s, 7.5 * s), QPointF(18.5 * s, 7.5 * s));

    // The arrow leaves the phone to the right.
    const double y = 22 * s;
    // Starts inside the body, whose right edge is at 5 + 21 = 26, and crosses it to the tip at 40.
    painter.drawLine(QPointF(17 * s, y), QPointF(40 * s, y));
    QPainterPath head;
    head.moveTo(32 * s, y - 7 * s);
    head.lineTo(40 * s, y);
    head.lineTo(32 * s, y + 7 * s);
    painter.drawPath(head);
    return pixmap;
}

QPixmap checkmarkCircle(int points, const QColor& color, double devicePixelRatio)
{
    QPixmap pixmap = canvas(points, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = points / 16.0; // drawn on a 16-point grid
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Spans 0.5 to 15.5 on the grid, leaving a margin for the smoothed edge.
    painter.drawEllipse(QRectF(0.5 * s, 0.5 * s, 15 * s, 15 * s));

    // The tick is white whatever the fill, so the given colour must contrast with white.
    QPen pen(Qt::white, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(4.6 * s, 8.3 * s);
    tick.lineTo(7.1 * s, 10.8 * s);
    tick.lineTo(11.6 * s, 5.6 * s);
    painter.drawPath(tick);
    return pixmap;
}

} // namespace Glyphs
