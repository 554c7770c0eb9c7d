#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The window's text styles and colours, by role, in one place. Text styles are sized relative to the
// application font, so the window follows the desktop's font settings.
namespace Style {

enum class Text { body, headline, callout, caption, caption2 };

QFont font(Text style);
QFont monospaced(Text style);
// A font of an absolute size in points (Qt's device-independent pixels), for the few large glyphs.
QFont pointSized(int points, bool bold = false, bool monospace = false);

// Text colours, each at least `textContrast` against the palette's window background.
QColor secondary();
QColor green();
QColor red();
QColor warning();
// Pictures and focus frames: at least `graphicContrast` against the window background.
QColor accent();
QColor focusFrame();
QColor tickBoxOutline();
QColor quaternaryFill();

constexpr double textContrast = 4.5;
constexpr double graphicContrast = 3.0;

// The contrast ratio of two colours, 1 to 21, from their relative luminance.
double contrast(const QColor& a, const QColor& b);
// `color` made lighter or darker, keeping its hue, until it has `ratio` against `background`.
QColor readableOn(const QColor& color, const QColor& background, double ratio = textContrast);

// Sets a widget's text colour.
void setTextColor(QWidget* widget, const QColor& color);

// The filled, prominent look of a window's main button; `large` adds the larger control size. Its fill
// is the accent colour, darkened or lightened where needed so its text stays readable.
void makeProminent(QWidget* button, bool large);
QColor prominentFill();
QColor prominentText();

// The thin frame of the window's own dialogs, for desktops without a window manager's frame.
void frameDialog(QWidget* dialog);

} // namespace Style
