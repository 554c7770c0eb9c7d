#pragma once

#include <QColor>
#include <QPixmap>

// The window's two pictures, drawn here so they look the same on every desktop: a phone with an arrow
// pointing out of it (the start screen) and a filled circle with a check mark (a finished pairing).
// Sizes are in points; the pixmaps are drawn for the given device pixel ratio.
namespace Glyphs {

QPixmap phoneWithArrow(int points, const QColor& color, double devicePixelRatio);
QPixmap checkmarkCircle(int points, const QColor& color, double devicePixelRatio);

} // namespace Glyphs
