/*
 * Derives the app's fonts and colours from the current application font and palette. Nothing is
 * cached: each call reads them afresh, but a widget keeps what it was given, so callers must apply
 * the result again after a theme change. Most text and accent colours start from a palette or
 * fixed colour and pass through readableOn(), which shifts their lightness until contrast()
 * reaches the wanted ratio. Style sheets built here likewise hold fixed colour names for the
 * button.
 */
#include "ui/look/Style.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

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
    // Reached only by a value outside the enumerators; it is treated as body text.
    return {1.0, false};
}

// Smaller styles never go below this, so captions stay readable with small desktop fonts.
constexpr double smallestPoints = 7.5;

QFont scaled(QFont font, Text style)
{
    const Metrics m = metrics(style);
    const double base = QApplication::font().pointSizeF();
    // A font sized in pixels reports -1 points, and the size is then left alone. With a 10 pt base
    // a caption gets 8.8 pt; with 8 pt, 0.88 would give 7.04, so the minimum of 7.5 applies.
    if (base > 0) font.setPointSizeF(std::max(smallestPoints, base * m.scale));
    font.setBold(m.bold);
    return font;
}

QColor mixed(const QColor& a, const QColor& b, double weightOfB)
{
    // Weight 0 gives `a` and 1 gives `b`; black mixed with white at 0.45 is a grey with channels
    // of 0.45. Alpha is not carried over, so the result is opaque.
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - weightOfB) + b.redF() * weightOfB),
                            static_cast<float>(a.greenF() * (1 - weightOfB) + b.greenF() * weightOfB),
                            static_cast<float>(a.blueF() * (1 - weightOfB) + b.blueF() * weightOfB));
}

QColor window()
{
    return QApplication::palette().color(QPalette::Window);
}

bool darkPalette()
{
    return window().lightnessF() < 0.5;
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
    // The size is set in pixels, so unlike the styles above it does not follow the application
    // font's size.
    f.setPixelSize(points);
    f.setBold(bold);
    return f;
}

QColor secondary()
{
    const QPalette palette = QApplication::palette();
    return readableOn(mixed(palette.color(QPalette::WindowText), window(), 0.45), window());
}

QColor green()
{
    // The palette picks a light or a dark starting shade, so that readableOn() needs little or no
    // change and the hue stays recognisable.
    return readableOn(darkPalette() ? QColor(0x4c, 0xc2, 0x5e) : QColor(0x1f, 0x8a, 0x32), window());
}

QColor red()
{
    return readableOn(darkPalette() ? QColor(0xff, 0x6b, 0x61) : QColor(0xc8, 0x24, 0x1b), window());
}

QColor warning()
{
    return readableOn(darkPalette() ? QColor(0xf5, 0xa6, 0x23) : QColor(0xa8, 0x58, 0x00), window());
}

QColor accent()
{
    return readableOn(QApplication::palette().color(QPalette::Highlight), window(), graphicContrast);
}

QColor focusFrame()
{
    return accent();
}

QColor tickBoxOutline()
{
    // Tick boxes sit on the list's base colour.
    const QPalette palette = QApplication::palette();
    const QColor base = palette.color(QPalette::Base);
    return readableOn(mixed(palette.color(QPalette::Text), base, 0.55), base, graphicContrast);
}

QColor quaternaryFill()
{
    QColor fill = QApplication::palette().color(QPalette::WindowText);
    // Being mostly transparent, the fill tints whatever lies beneath it, on light and dark windows
    // alike.
    fill.setAlphaF(0.10f);
    return fill;
}

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, because the luminance weights hold for linear light only.
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of arguments does not matter: black and white
    // give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double ratio)
{
    // Towards black on light backgrounds, towards white on dark ones, in small steps of lightness.
    const bool darken = contrast(Qt::black, background) > contrast(Qt::white, background);
    QColor adjusted = color.toHsl();
    // A colour that already has the ratio keeps its lightness. Steps of 0.02 cross the whole range
    // in about 50, so a ratio that cannot be reached ends at black or white, not in an endless
    // loop.
    for (int step = 0; step < 100 && contrast(adjusted, background) < ratio; ++step) {
        const float lightness = std::clamp(adjusted.lightnessF() + (darken ? -0.02f : 0.02f), 0.f, 1.f);
        adjusted.setHslF(adjusted.hslHueF(), adjusted.hslSaturationF(), lightness);
    }
    return adjusted.toRgb();
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Works on a copy of the widget's palette so its other roles survive. Both roles are set
    // because labels draw with WindowText and input fields with Text.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor prominentText()
{
    return QApplication::palette().color(QPalette::HighlightedText);
}

QColor prominentFill()
{
    // The text colour is the fixed side here: the fill moves until the text is readable on it.
    return readableOn(QApplication::palette().color(QPalette::Highlight), prominentText());
}

void makeProminent(QWidget* button, bool large)
{
    const QPalette palette = QApplication::palette();
    const QColor fill = prominentFill();
    const QString text = prominentText().name();
    const QString disabledFill = mixed(fill, window(), 0.6).name();
    const QString disabledText = mixed(prominentText(), window(), 0.5).name();
    const QString padding = large ? QStringLiteral("6px 19px") : QStringLiteral("3px 13px");
    // The focus frame is a ring of the window's text colour, which stands out against the window
    // whatever the fill; unfocused, the ring takes the fill's colour so the size never changes.
    const QString ring = palette.color(QPalette::WindowText).name();
    // The focus rule stands last because, among rules of equal weight, the later one wins: a
    // focused button keeps its ring while pressed.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: %1; color: %2; border: 2px solid %1; border-radius: 6px; padding: %3; }"
        "QPushButton:pressed { background-color: %4; border-color: %4; }"
        "QPushButton:disabled { background-color: %5; border-color: %5; color: %7; }"
        "QPushButton:focus { outline: none; border-color: %6; }")
                              .arg(fill.name(), text, padding, fill.darker(120).name(), disabledFill, ring, disabledText));
    if (large) button->setMinimumHeight(32);
}

void frameDialog(QWidget* dialog)
{
    // The class name as selector keeps the border to widgets of the dialog's class; a rule without
    // a selector would pass to its children as well.
    dialog->setStyleSheet(
        QStringLiteral("%1 { border: 1px solid palette(mid); }").arg(QString::fromLatin1(dialog->metaObject()->className())));
}

} // namespace Style
