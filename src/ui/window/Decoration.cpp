/*
 * Paints one picture at its logical size, fixed at construction, and lets mouse events through to
 * what lies beneath.
 */
#include "ui/window/Decoration.hpp"

#include <QPainter>

Decoration::Decoration(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture)
{
    setFixedSize(picture_.deviceIndependentSize().toSize());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Decoration::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, picture_);
}
