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

QColor secondary();
QColor accent();
QColor green();
QColor red();
QColor quaternaryFill();

// Sets a widget's text colour.
void setTextColor(QWidget* widget, const QColor& color);

// The filled, prominent look of a window's main button; `large` adds the larger control size.
void makeProminent(QWidget* button, bool large);

} // namespace Style
