#include "ui/look/AppIcon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace {

// Geometry on a 64-unit canvas, shared with resources/tarnwick-pair.svg.
constexpr double canvas = 64;
constexpr double cornerRadius = 14;
constexpr double bracketInset = 12, bracketLength = 12, bracketWidth = 5;
constexpr double moduleOrigin = 22, moduleSize = 4;
constexpr std::array<const char*, 5> modules{"11011", "10101", "01110", "10101", "11010"};
const QColor background(0x2f, 0x6f, 0xdb);

QPainterPath brackets()
{
    const double near = bracketInset, far = canvas - bracketInset, reach = bracketLength;
    QPainterPath path;
    for (const auto& [x, y, dx, dy] : std::array<std::array<double, 4>, 4>{
             {{near, near, 1, 1}, {far, near, -1, 1}, {near, far, 1, -1}, {far, far, -1, -1}}}) {
        path.moveTo(x, y + dy * reach);
        path.lineTo(x, y);
        path.lineTo(x + dx * reach, y);
    }
    return path;
}

QPixmap drawn(int pixels)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / canvas, pixels / canvas);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, canvas, canvas), cornerRadius, cornerRadius);
    painter.setPen(QPen(Qt::white, bracketWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(brackets());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int row = 0; row < int(modules.size()); ++row)
        for (int column = 0; modules[row][column] != '\0'; ++column)
            if (modules[row][column] == '1')
                painter.drawRect(QRectF(moduleOrigin + column * moduleSize, moduleOrigin + row * moduleSize,
                                        moduleSize, moduleSize));
    return pixmap;
}

} // namespace

QIcon appIcon()
{
    QIcon icon;
    // Tray and title-bar sizes. Larger pictures come from the installed SVG through the launcher entry;
    // each size drawn here is also sent to the X server as the window's icon at start.
    for (const int pixels : {16, 22, 24, 32, 48, 64}) icon.addPixmap(drawn(pixels));
    return icon;
}
