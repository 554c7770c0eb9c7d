/*
 * Derives fonts and colours from the application's current font and palette on each call, with
 * nothing cached. Text styles go through metrics() and scaled(), which turn a role into a size and
 * weight. Colours are taken from the palette, blended from two of its entries, or picked from a
 * light and a dark variant by darkPalette().
 */
#include "ui/Style.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace Style {
namespace {

struct Metrics {
    double scale; // relative to the application font
    bool bold;
};

Metrics metrics(Text style)
{
    switch (style) {
    case Text::body: return {1.0, false};
    case Text::headline: return {1.08, true};
    case Text::callout: return {0.95, false};
    case Text::caption: return {0.88, false};
    case Text::caption2: return {0.82, false};
    }
    return {1.0, false};
}

// Smaller styles never go below this, so captions stay readable with small desktop fonts.
constexpr double smallestPoints = 7.5;

QFont scaled(QFont font, Text style)
{
    const Metrics m = metrics(style);
    const double base = QApplication::font().pointSizeF();
    // A font set in pixels reports a point size of -1; the size is then left alone and only the
    // weight applies. With a base of 10 points a caption gets 8.8; with 8 it would get 7.04 and is
    // raised to 7.5.
    if (base > 0) font.setPointSizeF(std::max(smallestPoints, base * m.scale));
    font.setBold(m.bold);
    return font;
}

// Blends each channel in a straight line: weight 0 gives `a`, 1 gives `b`. Alpha isn't carried
// over, so the result is opaque.
QColor mixed(const QColor& a, const QColor& b, double weightOfB)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - weightOfB) + b.redF() * weightOfB),
                            static_cast<float>(a.greenF() * (1 - weightOfB) + b.greenF() * weightOfB),
                            static_cast<float>(a.blueF() * (1 - weightOfB) + b.blueF() * weightOfB));
}

bool darkPalette()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

QFont font(Text style)
{
    return scaled(QApplication::font(), style);
}

QFont monospaced(Text style)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(QApplication::font().pointSizeF());
    return scaled(mono, style);
}

QFont pointSized(int points, bool bold, bool monospace)
{
    QFont f = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    f.setPixelSize(points);
    f.setBold(bold);
    return f;
}

QColor secondary()
{
    const QPalette palette = QApplication::palette();
    // Black text on a white window gives a grey at 45% brightness; on a dark palette the same
    // blend darkens light text.
    return mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.45);
}

QColor accent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

QColor green()
{
    return darkPalette() ? QColor(0x4c, 0xc2, 0x5e) : QColor(0x1f, 0x8a, 0x32);
}

QColor red()
{
    return darkPalette() ? QColor(0xff, 0x6b, 0x61) : QColor(0xc8, 0x24, 0x1b);
}

QColor quaternaryFill()
{
    QColor fill = QApplication::palette().color(QPalette::WindowText);
    // Mostly transparent, so the fill tints whatever background it is drawn on.
    fill.setAlphaF(0.10f);
    return fill;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and entry fields with Text, so setting both roles covers either
    // kind of widget.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void makeProminent(QWidget* button, bool large)
{
    const QPalette palette = QApplication::palette();
    const QString fill = palette.color(QPalette::Highlight).name();
    const QString pressed = palette.color(QPalette::Highlight).darker(120).name();
    const QString text = palette.color(QPalette::HighlightedText).name();
    // 40% highlight and 60% window colour, so a disabled button fades towards its background.
    const QString disabledFill = mixed(palette.color(QPalette::Highlight), palette.color(QPalette::Window), 0.6).name();
    const QString padding = large ? QStringLiteral("7px 20px") : QStringLiteral("4px 14px");
    // The colours are written into the style sheet as they are at this call. The sheet also
    // replaces the native button drawing, so the pressed, disabled and focused looks need rules of
    // their own.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: %1; color: %2; border: none; border-radius: 6px; padding: %3; }"
        "QPushButton:pressed { background-color: %4; }"
        "QPushButton:disabled { background-color: %5; color: %2; }"
        "QPushButton:focus { outline: none; border: 1px solid %4; }")
                              .arg(fill, text, padding, pressed, disabledFill));
    if (large) button->setMinimumHeight(32);
}

} // namespace Style
