#pragma once

#include <QProxyStyle>

// The desktop's widget style with two things made plain in every palette: a tick box's outline, which
// dark palettes draw in almost the window's own colour, and the keyboard focus, a two-point frame in
// the accent colour on buttons and tick boxes.
class WindowStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Wraps the application's current style in a WindowStyle; call once the QApplication exists.
    static void install();
};
