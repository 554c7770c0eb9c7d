/*
 * Paints through the wrapped style and strokes extra outlines on top, with colours fetched from
 * Style at each paint. Elements not handled here go to the wrapped style unchanged.
 */
#include "ui/look/WindowStyle.hpp"

#include "ui/look/Style.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

constexpr double focusWidth = 2;

void strokeRounded(QPainter* painter, const QRectF& rect, const QColor& color, double width, double radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color, width));
    // A pen is centred on its path, so the inset keeps the whole stroke inside the rectangle: a
    // width of 2 insets by 1.
    const double inset = width / 2;
    painter->drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter->restore();
}

} // namespace

void WindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    switch (element) {
    case PE_IndicatorCheckBox:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        strokeRounded(painter, option->rect, Style::tickBoxOutline(), 1, 2);
        return;
    case PE_FrameFocusRect:
        // The wrapped style is not called, so this frame replaces its focus rectangle.
        strokeRounded(painter, option->rect, Style::focusFrame(), focusWidth, 3);
        return;
    case PE_PanelButtonCommand:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (option->state & State_HasFocus) strokeRounded(painter, option->rect, Style::focusFrame(), focusWidth, 3);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void WindowStyle::install()
{
    // Wraps a fresh instance made by name, because setStyle deletes the application's previous
    // style.
    QApplication::setStyle(new WindowStyle(QStyleFactory::create(QApplication::style()->name())));
}
